// NativeAppUtils as the scripts reach it: the same operations (native_app_utils.h has their rules and
// failures) on paths the folders rule judged, done beneath the allowed folder's descriptor on what was
// judged (engine/lua/script_path.h), never on the script's text again. An address ("http://") of a
// ReadSource is fetched as NativeAppUtils does. A removal of a folder leaves the client's own files
// (its lock, its log, its catalogues) and the folders that hold them.
//
// A refused path raises the script error "NativeAppUtils.<call>: <why>", except where the call has a
// failure form of its own: ReadFile gives the empty text, ReadBinaryFile nil and CompressImage (its
// source) false, each with the warning line "NativeAppUtils.<call> refused: <why>". Main thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/lua/script_path.h"

class NativeAppUtilsScripts {
 public:
  NativeAppUtilsScripts() = delete;
  using ProbedPath = engine::lua::ProbedPath;
  using ReadPath = engine::lua::ReadPath;
  using ReadSource = engine::lua::ReadSource;
  using WritePath = engine::lua::WritePath;

  static bool IsFileExists(const ProbedPath& p);
  template <class P>
  using OrRefusal = engine::lua::PathOrRefusal<P>;
  static std::string ReadFile(const OrRefusal<ReadSource>& s);
  static std::optional<std::vector<uint8_t>> ReadBinaryFile(const OrRefusal<ReadSource>& s);
  static void WriteFile(const WritePath& p, const std::string& bytes);
  static void DeleteFile(const WritePath& p);
  static void MoveFile(const WritePath& from, const WritePath& to);
  static void CopyFile(const ReadSource& from, const WritePath& to);
  static int64_t GetFileSize(const ProbedPath& p);
  static bool IsDirectoryExists(const ProbedPath& p);
  static void CreateDirectory(const WritePath& p);
  static void DeleteDirectory(const WritePath& p);
  static std::vector<std::string> GetFiles(const ReadPath& p);
  static std::vector<std::string> GetDirectories(const ReadPath& p);
  static std::vector<uint8_t> BinaryMD5File(const ReadPath& p);
  static std::string MD5File(const ReadPath& p);
  static bool CheckStringVisibleInFont(const std::string& str, const ReadPath& font_file);
  static bool CompressImage(const OrRefusal<ReadPath>& raw, const WritePath& tar, int quality, int max_width, int max_height);
};
