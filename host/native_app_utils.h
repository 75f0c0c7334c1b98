#pragma once
// NativeAppUtils: static, stateless helpers shared by the framework and the scripts.
//
//   auto text = NativeAppUtils::ReadFile(data_dir + "/sdk_info.json");   // "" when missing
//   NativeAppUtils::MoveFile(tmp, final_path);                            // replaces the target
//   std::string sum = NativeAppUtils::MD5File(path);                      // 32 lower-case hex digits
//
// Everything runs on the calling thread and keeps no state (the clipboard stand-in and the
// time-stamp source for tests are the two process-wide exceptions, both thread-safe).
//
// Texts are UTF-8 `std::string`s; paths are passed to the file system as they are. Byte arrays are
// `std::vector<uint8_t>`, passed whole.
//
// Errors: file and directory operations that the system refuses (a missing source, a missing
// directory, no permission, a full disk) throw `std::runtime_error` whose message names the
// operation and the path ("NativeAppUtils.CopyFile: ..."); a calling script receives it as a Lua
// error. `ReadFile` and `ReadBinaryFile` never throw for a missing file or a failed request, only for
// the two below.
//
// Locations that contain "://" (`ReadFile`, `ReadBinaryFile`, `CopyFile`) are fetched with the
// engine's blocking HTTP request (engine/web): the caller waits for the whole transfer, and the
// fetch does not need the frame loop to advance. A read into memory takes at most
// kHostWebMaxBodyBytes (host_web.h) and throws past them; a break of the script call the fetch runs
// in cancels it and throws the break's message. Called from a script, a read whose bytes would pass
// the scripts' memory limit throws engine::lua::NotEnoughMemory (the script's "not enough memory")
// before the file is read, or as the reply passes the room left.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {
class Font;
class Texture2D;
}  // namespace engine

// A CPU image in the engine's row order: row 0 is the bottom row. `channels` is 1 to 4 bytes per
// pixel (grey, grey+alpha, RGB, RGBA); `pixels` holds width * height * channels bytes.
struct NativeImage {
  int width = 0;
  int height = 0;
  int channels = 4;
  std::vector<uint8_t> pixels;
};

class NativeAppUtils {
 public:
  NativeAppUtils() = delete;

  // True when pointers are 4 bytes wide.
  static bool IsRunningIn32Bit();

  // Files. `ReadFile` decodes UTF-8 by default; a byte-order mark (UTF-8, UTF-16 LE/BE, UTF-32 LE)
  // decides otherwise and is dropped. `WriteFile` writes UTF-8 without a byte-order mark.
  static bool IsFileExists(const std::string& file_name);
  static std::string ReadFile(const std::string& file_name);
  static std::optional<std::vector<uint8_t>> ReadBinaryFile(const std::string& file_name);
  static void WriteFile(const std::string& file_name, const std::string& content);
  static void WriteBinaryFile(const std::string& file_name, const std::vector<uint8_t>& content);
  // A missing file is no error.
  static void DeleteFile(const std::string& file_name);
  // Replaces an existing target in one step; a missing source throws and leaves the target alone.
  static void MoveFile(const std::string& file_name, const std::string& new_file_name);
  // Replaces the target. From a "://" location the body is fetched into a temporary file beside the
  // target and moved into place only when the request succeeded; a failed request throws and
  // leaves no partial target (an earlier target stays as it was).
  static void CopyFile(const std::string& file_name, const std::string& new_file_name);
  // Length in bytes; 0 when the file does not exist.
  static int64_t GetFileSize(const std::string& file_name);

  // Directories. `CreateDirectory` makes missing parents and accepts an existing directory;
  // `DeleteDirectory` removes everything inside. `GetFiles`/`GetDirectories` list the direct
  // entries (no recursion) as `path` joined with the entry name, sorted by name so that results
  // do not depend on the file system's order.
  static bool IsDirectoryExists(const std::string& path);
  static void CreateDirectory(const std::string& path);
  static void DeleteDirectory(const std::string& path);
  static std::vector<std::string> GetFiles(const std::string& path);
  static std::vector<std::string> GetDirectories(const std::string& path);

  // Digests. Text forms are 32 lower-case hexadecimal digits. The file forms open the file
  // read-only; a file that cannot be read throws "md5file() fail, error:" + the reason (`MD5File`
  // adds its own prefix again, as its callers expect).
  static std::string MD5(const std::vector<uint8_t>& data);
  static std::vector<uint8_t> BinaryMD5(const std::vector<uint8_t>& data);
  static std::string MD5File(const std::string& filename);
  static std::vector<uint8_t> BinaryMD5File(const std::string& filename);

  // Standard Base64 (A-Z a-z 0-9 + /, "=" padding, no line breaks). Decoding skips white space and
  // throws std::invalid_argument for any other text that is not Base64.
  static std::string Base64Encode(const std::vector<uint8_t>& bytes);
  static std::vector<uint8_t> Base64Decode(const std::string& content);
  // Base64 of HMAC-SHA1 over `strText` keyed with `strKey` (both as UTF-8 bytes): 28 characters.
  static std::string ToBase64hmac(const std::string& strText, const std::string& strKey);

  // Seconds since 1970-01-01 00:00:00 UTC with the fraction of the current second; independent of
  // the time zone. Safe to call from any thread (the entry's watchdog does).
  static double GetTimeStamp();
  // Tests replace the time source (nullptr restores the system clock). Set it before threads that
  // read the time start; the pointer itself is swapped atomically.
  using TimeStampSource = double (*)();
  static void SetTimeStampSource(TimeStampSource source);

  // Clipboard. The headless build has no system clipboard: this is an in-process stand-in that
  // keeps the last text set (empty at start).
  static std::string GetClipBoard();
  static void SetClipBoard(const std::string& text);

  // True when the font file (any face FreeType reads) can show every UTF-16 unit of `str`: each
  // unit must map to a glyph whose horizontal advance at the default size is above 0. A lone
  // surrogate unit therefore fails, as do zero-width marks. An empty text is true. A font that
  // cannot be opened throws.
  static bool CheckStringVisibleInFont(const std::string& str, const std::string& font_file);
  // The same test on a font file's bytes (a font that does not read throws).
  static bool CheckStringVisibleInFontData(const std::string& str, const std::vector<uint8_t>& font);
  // The scripts' form, with an engine font: the font prepares every character of `str` at its
  // default size and style; then each UTF-16 unit must be one the font has, with glyph information
  // whose advance is above 0 (a lone surrogate unit and zero-width marks fail). "" is true.
  static bool CheckStringVisibleInFont(const std::string& str, engine::Font& font);

  // Scale rule shared with ScaleTexture: fit into max_width x max_height without enlarging, in
  // single-precision floats, truncating toward zero. A size below 1 throws std::invalid_argument.
  static void GetSize(int tar_width, int tar_height, int cur_width, int cur_height, int& new_width,
                      int& new_height);
  // A new image of the size GetSize gives, same channel count, sampled bilinearly from `source`
  // at u = x / new_width, v = y / new_height. Sampling follows the engine's texture convention:
  // texel centres sit at (i + 0.5) / size and coordinates past the edge clamp to the edge texel.
  // Limits below 1 or an empty/malformed source throw std::invalid_argument.
  static NativeImage ScaleTexture(const NativeImage& source, int max_width, int max_height);
  // The scripts' form: a new texture of the size GetSize gives, in the source's format, with a
  // mipmap chain; pixel i (x = i mod width, y = i div width) is source.GetPixelBilinear(x / width,
  // y / height) (the source's wrap mode applies past its edges). The source is not changed. Limits
  // below 1 or an empty source throw std::invalid_argument.
  static std::shared_ptr<engine::Texture2D> ScaleTexture(const engine::Texture2D& source, int max_width,
                                                         int max_height);
  // Decodes a PNG or JPEG file, scales it with ScaleTexture and writes it as JPEG of `quality`
  // (clamped to 1..100) to `tar_path`. False when `raw_path` does not exist or does not decode
  // (logged); a failed write throws.
  static bool CompressImage(const std::string& raw_path, const std::string& tar_path, int quality,
                            int max_width, int max_height);
  // CompressImage's work on an image file's bytes: the JPEG, or std::nullopt when they do not decode
  // (logged, naming `what`).
  static std::optional<std::vector<uint8_t>> CompressImageData(const std::vector<uint8_t>& raw, int quality,
                                                               int max_width, int max_height,
                                                               const std::string& what);
  // The text ReadFile gives for a file's bytes (the byte-order mark decides, UTF-8 by default).
  static std::string DecodeText(const std::vector<uint8_t>& bytes);
  // `dir` and `name` as GetFiles joins them: one "/" between, none added after a trailing separator.
  static std::string JoinPath(const std::string& dir, const std::string& name);

  // Image codecs used by CompressImage, exposed for callers that hold bytes already. DecodeImage
  // gives std::nullopt for bytes that are not a supported image.
  static std::optional<NativeImage> DecodeImage(const std::vector<uint8_t>& bytes);
  static std::vector<uint8_t> EncodeJPG(const NativeImage& image, int quality);
};
