/*
 * Gives the host file, directory, hash, Base64, clipboard, clock, font and image helpers as static
 * functions. Paths are checked for NUL bytes before they reach the system, and a source name
 * containing "://" goes through the web fetcher when a file is read or copied. Failures follow two
 * styles: queries and reads mostly answer with false, zero or an empty optional, while operations
 * that change the disk throw through Fail. Images pass through a chain of decoding, scaling and
 * JPEG encoding, with pixel rows kept bottom first in between. The clipboard text and the
 * replaceable time source are the state shared between calls.
 */
#include "host/native_app_utils.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <system_error>

#include "engine/gui/font.h"
#include "engine/lua/lua_stack.h"
#include "engine/render/texture_2d.h"
#include "engine/web/web_request.h"
#include "host/host_log.h"
#include "host/host_web.h"

namespace fs = std::filesystem;

namespace {

// Throws std::runtime_error with the operation's name in front, as in "NativeAppUtils.MoveFile: no
// file a.txt"; being noreturn, it lets callers go on without an else branch.
[[noreturn]] void Fail(const char* op, const std::string& what) {
  throw std::runtime_error(std::string("NativeAppUtils.") + op + ": " + what);
}

bool IsUrl(const std::string& name) { return name.find("://") != std::string::npos; }

// The system would take a path only up to its first NUL byte: another file than the one named.
bool HasNul(const std::string& path) { return path.find('\0') != std::string::npos; }

void RefuseNul(const char* op, const std::string& path) {
  if (HasNul(path)) Fail(op, "path contains a NUL byte");
}

std::vector<uint8_t> ReadAllBytes(const std::string& path, const char* op) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail(op, "cannot open " + path + " (" + std::strerror(errno) + ")");
  std::vector<uint8_t> bytes;
  char buf[64 * 1024];
  // The last read usually comes up short and sets the fail bit, which ends the loop, yet gcount()
  // still tells how many bytes arrived, so they are appended first. A file of 70000 bytes takes
  // one read of 65536 and one of 4464.
  while (in) {
    in.read(buf, sizeof buf);
    bytes.insert(bytes.end(), buf, buf + in.gcount());
  }
  // End of file sets eofbit and failbit only, so badbit here means a real read error.
  if (in.bad()) Fail(op, "cannot read " + path);
  return bytes;
}

void WriteAllBytes(const std::string& path, const uint8_t* data, size_t size, const char* op) {
  RefuseNul(op, path);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) Fail(op, "cannot create " + path + " (" + std::strerror(errno) + ")");
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  // Flushed before the test, because a full disk may show only when the buffered bytes are written
  // out.
  out.flush();
  if (!out) Fail(op, "cannot write " + path);
}

// Writes one code point as one to four bytes: U+20AC takes the three-byte branch and gives E2 82
// AC. It does not check its input, so callers replace surrogates and values above 0x10FFFF
// beforehand.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// UTF-16 units to UTF-8; unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(const std::u16string& s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t c = s[i];
    // A high surrogate counts as a pair only if a low one follows within the string; otherwise it
    // falls to the next branch and is replaced alone, and the following unit is decoded on its
    // own.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    AppendUtf8(out, c);
  }
  return out;
}

// UTF-8 to UTF-16 units; malformed bytes become U+FFFD.
std::u16string Utf8ToUtf16(const std::string& s) {
  std::u16string out;
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    // Stays U+FFFD unless a branch below proves the sequence valid; a stray continuation byte
    // matches no lead pattern and so is replaced with length 1.
    char32_t cp = 0xFFFD;
    size_t len = 1;
    if (b < 0x80) {
      cp = b;
    } else if ((b & 0xE0) == 0xC0) {
      len = 2;
    } else if ((b & 0xF0) == 0xE0) {
      len = 3;
    } else if ((b & 0xF8) == 0xF0) {
      len = 4;
    }
    if (len > 1) {
      bool ok = i + len <= n;
      // Keeps the payload bits of the lead byte: the mask is 0x1F for two bytes, 0x0F for three
      // and 0x07 for four.
      char32_t v = b & (0x7F >> len);
      for (size_t k = 1; ok && k < len; ++k) {
        unsigned char c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) ok = false;
        v = (v << 6) | (c & 0x3F);
      }
      // Smallest code point allowed for each length, indexed by `len`. It rejects overlong forms:
      // C0 80 decodes to 0, below the 0x80 that two bytes need.
      static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
      if (ok && v >= kMin[len] && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF)) {
        cp = v;
      } else {
        // Only the lead byte is consumed, so decoding resumes at the very next byte and a valid
        // character after a broken one is kept. A string cut off after E2 82 gives two replacement
        // characters.
        len = 1;
      }
    }
    i += len;
    // Above the basic plane two units are needed: 0x1F600 - 0x10000 = 0xF600, whose upper ten bits
    // give D83D and lower ten DE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

// Text bytes to UTF-8: a byte-order mark decides the encoding and is dropped.
std::string DecodeTextBytes(const std::vector<uint8_t>& b) {
  auto utf16 = [&](size_t start, bool le) {
    std::u16string u;
    u.reserve((b.size() - start) / 2);
    // Stops before an odd last byte, which is dropped because it makes no whole unit.
    for (size_t i = start; i + 1 < b.size(); i += 2)
      u += static_cast<char16_t>(le ? (b[i] | (b[i + 1] << 8)) : ((b[i] << 8) | b[i + 1]));
    return Utf16ToUtf8(u);
  };
  // The UTF-32 mark FF FE 00 00 begins with the UTF-16 little-endian mark FF FE, so it has to be
  // tested first, or such a text would be read as UTF-16 starting with a zero unit.
  if (b.size() >= 4 && b[0] == 0xFF && b[1] == 0xFE && b[2] == 0 && b[3] == 0) {
    std::string out;
    for (size_t i = 4; i + 3 < b.size(); i += 4) {
      char32_t cp = b[i] | (b[i + 1] << 8) | (b[i + 2] << 16) | (static_cast<char32_t>(b[i + 3]) << 24);
      // Surrogates and values past the Unicode range are replaced here, since AppendUtf8 would
      // encode them as given.
      AppendUtf8(out, (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) ? 0xFFFD : cp);
    }
    return out;
  }
  if (b.size() >= 2 && b[0] == 0xFF && b[1] == 0xFE) return utf16(2, true);
  if (b.size() >= 2 && b[0] == 0xFE && b[1] == 0xFF) return utf16(2, false);
  // Without a mark the bytes are taken as UTF-8 and copied unchanged; they are not validated.
  size_t start = (b.size() >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) ? 3 : 0;
  return std::string(b.begin() + static_cast<std::ptrdiff_t>(start), b.end());
}

// Two digits per byte, high half first: 0xAF becomes "af".
std::string ToLowerHex(const uint8_t* d, size_t n) {
  static const char* kHex = "0123456789abcdef";
  std::string s(n * 2, '0');
  for (size_t i = 0; i < n; ++i) {
    s[2 * i] = kHex[d[i] >> 4];
    s[2 * i + 1] = kHex[d[i] & 15];
  }
  return s;
}

std::vector<uint8_t> Md5Of(const uint8_t* data, size_t size) {
  std::vector<uint8_t> out(16);
  unsigned int len = 0;
  if (EVP_Digest(data, size, out.data(), &len, EVP_md5(), nullptr) != 1 || len != 16)
    Fail("MD5", "digest failed");
  return out;
}

// Null means the system clock; GetTimeStamp reads it and SetTimeStampSource replaces it, possibly
// from different threads.
std::atomic<NativeAppUtils::TimeStampSource> g_time_source{nullptr};

// Guards `g_clipboard`, which is a string of this process and not the system's clipboard.
std::mutex g_clipboard_mutex;
std::string g_clipboard;


// Lists one level only, either directories or everything else that exists, and returns full paths.
// Names are sorted before the directory is put in front, so the order does not depend on the file
// system.
std::vector<std::string> ListEntries(const std::string& path, bool want_dirs, const char* op) {
  RefuseNul(op, path);
  std::error_code ec;
  if (!fs::is_directory(path, ec)) Fail(op, "no directory " + path);
  std::vector<std::string> names;
  for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
    // A separate error code for each entry, so one that cannot be examined does not end the walk
    // through `ec`. A link whose target is gone is neither a directory nor existing and is left
    // out of both lists.
    std::error_code tec;
    bool is_dir = it->is_directory(tec);
    if (want_dirs ? is_dir : (!is_dir && it->exists(tec)))
      names.push_back(it->path().filename().string());
  }
  if (ec) Fail(op, "cannot list " + path + " (" + ec.message() + ")");
  std::sort(names.begin(), names.end());
  for (auto& n : names) n = NativeAppUtils::JoinPath(path, n);
  return names;
}

}  // namespace

bool NativeAppUtils::IsRunningIn32Bit() { return sizeof(void*) == 4; }

std::string NativeAppUtils::DecodeText(const std::vector<uint8_t>& bytes) { return DecodeTextBytes(bytes); }

// Adds "/" only when `dir` does not already end in either kind of slash: "a" and "b" give "a/b",
// "a\" and "b" give "a\b". An empty `dir` returns the name alone, since a leading slash would make
// it absolute.
std::string NativeAppUtils::JoinPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  char last = dir.back();
  return (last == '/' || last == '\\') ? dir + name : dir + "/" + name;
}

bool NativeAppUtils::IsFileExists(const std::string& file_name) {
  if (HasNul(file_name)) return false;
  std::error_code ec;
  return fs::is_regular_file(file_name, ec);
}

// A missing file and an empty one both give an empty string; callers who must tell them apart need
// ReadBinaryFile. Exceptions from that call pass through.
std::string NativeAppUtils::ReadFile(const std::string& file_name) {
  auto bytes = ReadBinaryFile(file_name);
  return bytes ? DecodeTextBytes(*bytes) : std::string();
}

// Returns std::nullopt, mostly with a warning, for a missing or unreadable source, but throws when
// a transfer breaks, a body is too large or the scripts' memory would not hold the result.
std::optional<std::vector<uint8_t>> NativeAppUtils::ReadBinaryFile(const std::string& file_name) {
  if (HasNul(file_name)) {
    HostLogWarning("NativeAppUtils.ReadFile: path contains a NUL byte");
    return std::nullopt;
  }
  if (IsUrl(file_name)) {
    // A reply that would pass the scripts' memory limit is refused as it passes it, not read whole.
    const std::size_t room = engine::lua::MemoryRoomOfCall(HostWebMaxBody());
    const bool room_binds = room < HostWebMaxBody();
    // Zero is what the fetch gets when the memory limit is not the tighter bound, so a room of
    // zero is raised to 1 to stay a real limit.
    HostWebResult r = HostWebFetch(file_name, {}, room_binds ? std::max<std::size_t>(room, 1) : 0);
    // The same `too_large` flag has two meanings: under the memory bound it is the scripts'
    // out-of-memory error, otherwise it is reported below as a failed request.
    if (!r.ok && r.too_large && room_binds) throw engine::lua::NotEnoughMemory{};
    // A break or a body past the bound is the calling script's error, not a missing file.
    if (!r.ok && (r.broken || r.too_large))
      Fail("ReadFile", "request failed for " + file_name + ": " + r.error);
    if (!r.ok) {
      HostLogWarning("NativeAppUtils.ReadFile: request failed for " + file_name + ": " + r.error);
      return std::nullopt;
    }
    return std::move(r.body);
  }
  if (!IsFileExists(file_name)) return std::nullopt;
  // Its text must fit the scripts' memory limit: refused before it is read.
  std::error_code size_error;
  const std::uintmax_t size = fs::file_size(file_name, size_error);
  // Stands outside the try block, so what it throws reaches the caller instead of turning into
  // std::nullopt. If the size cannot be read, the check is skipped and the read itself decides.
  if (!size_error) engine::lua::EnsureMemoryRoom(std::size_t(size));
  try {
    return ReadAllBytes(file_name, "ReadFile");
  } catch (const std::exception& e) {
    HostLogWarning(e.what());
    return std::nullopt;
  }
}

// The content is written byte for byte, with no byte-order mark added and no line endings changed.
void NativeAppUtils::WriteFile(const std::string& file_name, const std::string& content) {
  WriteAllBytes(file_name, reinterpret_cast<const uint8_t*>(content.data()), content.size(), "WriteFile");
}

void NativeAppUtils::WriteBinaryFile(const std::string& file_name, const std::vector<uint8_t>& content) {
  WriteAllBytes(file_name, content.data(), content.size(), "WriteBinaryFile");
}

void NativeAppUtils::DeleteFile(const std::string& file_name) {
  RefuseNul("DeleteFile", file_name);
  std::error_code ec;
  // fs::remove would also delete an empty directory, so directories are refused first.
  if (fs::is_directory(file_name, ec)) Fail("DeleteFile", file_name + " is a directory");
  // A file that does not exist is no error: remove then returns false and leaves `ec` clear.
  if (!fs::remove(file_name, ec) && ec) Fail("DeleteFile", file_name + " (" + ec.message() + ")");
}

void NativeAppUtils::MoveFile(const std::string& file_name, const std::string& new_file_name) {
  RefuseNul("MoveFile", file_name);
  RefuseNul("MoveFile", new_file_name);
  std::error_code ec;
  if (!fs::is_regular_file(file_name, ec)) Fail("MoveFile", "no file " + file_name);
  // rename replaces the target atomically, so a failed move never loses the old target.
  fs::rename(file_name, new_file_name, ec);
  // rename cannot cross file systems, so the file is copied instead, and the source is removed
  // only after the copy succeeded.
  if (ec == std::errc::cross_device_link) {
    ec.clear();
    fs::copy_file(file_name, new_file_name, fs::copy_options::overwrite_existing, ec);
    if (!ec) fs::remove(file_name, ec);
  }
  if (ec) Fail("MoveFile", file_name + " -> " + new_file_name + " (" + ec.message() + ")");
}

void NativeAppUtils::CopyFile(const std::string& file_name, const std::string& new_file_name) {
  RefuseNul("CopyFile", file_name);
  RefuseNul("CopyFile", new_file_name);
  std::error_code ec;
  if (!IsUrl(file_name)) {
    if (!fs::is_regular_file(file_name, ec)) Fail("CopyFile", "no file " + file_name);
    fs::copy_file(file_name, new_file_name, fs::copy_options::overwrite_existing, ec);
    if (ec) Fail("CopyFile", file_name + " -> " + new_file_name + " (" + ec.message() + ")");
    return;
  }
  // The body goes to a temporary beside the target, so a failed or cut transfer leaves no partial
  // target behind and never destroys an earlier one.
  const std::string tmp = new_file_name + ".copying";
  // Clears what an earlier, interrupted copy may have left; the result is ignored because there is
  // usually nothing to remove.
  fs::remove(tmp, ec);
  HostWebResult r = HostWebFetch(file_name, tmp);
  if (!r.ok) {
    fs::remove(tmp, ec);
    Fail("CopyFile", "request failed for " + file_name + ": " + r.error);
  }
  fs::rename(tmp, new_file_name, ec);
  if (ec) {
    // A second error code, so that cleaning up does not overwrite the reason for the failed rename
    // that the message needs.
    std::error_code ignored;
    fs::remove(tmp, ignored);
    Fail("CopyFile", "cannot move download into " + new_file_name + " (" + ec.message() + ")");
  }
}

// Returns 0 for a missing or unreadable file as well as for an empty one, so the result does not
// prove that the file exists.
int64_t NativeAppUtils::GetFileSize(const std::string& file_name) {
  if (HasNul(file_name)) return 0;
  std::error_code ec;
  auto size = fs::file_size(file_name, ec);
  return ec ? 0 : static_cast<int64_t>(size);
}

bool NativeAppUtils::IsDirectoryExists(const std::string& path) {
  if (HasNul(path)) return false;
  std::error_code ec;
  return fs::is_directory(path, ec);
}

// Creates missing parents too, and succeeds when the directory is already there; the check after
// the call makes sure that the path really ended up as a directory.
void NativeAppUtils::CreateDirectory(const std::string& path) {
  RefuseNul("CreateDirectory", path);
  std::error_code ec;
  fs::create_directories(path, ec);
  if (ec || !fs::is_directory(path, ec)) Fail("CreateDirectory", path + (ec ? " (" + ec.message() + ")" : ""));
}

// Removes the directory with everything below it. A missing directory is an error here, unlike a
// missing file in DeleteFile.
void NativeAppUtils::DeleteDirectory(const std::string& path) {
  RefuseNul("DeleteDirectory", path);
  std::error_code ec;
  if (!fs::is_directory(path, ec)) Fail("DeleteDirectory", "no directory " + path);
  fs::remove_all(path, ec);
  if (ec) Fail("DeleteDirectory", path + " (" + ec.message() + ")");
}

std::vector<std::string> NativeAppUtils::GetFiles(const std::string& path) {
  return ListEntries(path, false, "GetFiles");
}

std::vector<std::string> NativeAppUtils::GetDirectories(const std::string& path) {
  return ListEntries(path, true, "GetDirectories");
}

std::string NativeAppUtils::MD5(const std::vector<uint8_t>& data) {
  auto d = Md5Of(data.data(), data.size());
  return ToLowerHex(d.data(), d.size());
}

std::vector<uint8_t> NativeAppUtils::BinaryMD5(const std::vector<uint8_t>& data) {
  return Md5Of(data.data(), data.size());
}

// Hashes in 64 KiB pieces, so memory use does not grow with the file. Every failure inside is
// caught at the end and thrown again under one common prefix.
std::vector<uint8_t> NativeAppUtils::BinaryMD5File(const std::string& filename) {
  try {
    if (HasNul(filename)) throw std::runtime_error("path contains a NUL byte");
    // A device or a pipe may never end (/dev/zero): regular files only, as ReadFile.
    std::error_code ec;
    if (!fs::is_regular_file(filename, ec)) throw std::runtime_error("no regular file " + filename);
    // Read-only: hashing must work on files we may not write and never changes them.
    std::ifstream in(filename, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + filename + " (" + std::strerror(errno) + ")");
    // The unique_ptr frees the digest context on each of the throws below as well as on success.
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1) throw std::runtime_error("digest init failed");
    std::vector<char> buf(64 * 1024);
    while (in) {
      in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
      // The final short read is hashed too; the count is tested because a file whose size is a
      // multiple of the buffer ends with a read of zero bytes.
      if (in.gcount() > 0) EVP_DigestUpdate(ctx.get(), buf.data(), static_cast<size_t>(in.gcount()));
    }
    if (in.bad()) throw std::runtime_error("cannot read " + filename);
    std::vector<uint8_t> out(16);
    unsigned int len = 0;
    if (EVP_DigestFinal_ex(ctx.get(), out.data(), &len) != 1 || len != 16)
      throw std::runtime_error("digest failed");
    return out;
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("md5file() fail, error:") + e.what());
  }
}

std::string NativeAppUtils::MD5File(const std::string& filename) {
  try {
    auto d = BinaryMD5File(filename);
    return ToLowerHex(d.data(), d.size());
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("md5file() fail, error:") + e.what());
  }
}

// OpenSSL's block coder does the work; its decoder accepts "=" anywhere near the end, so the layout
// of the padding is checked here first.
std::string NativeAppUtils::Base64Encode(const std::vector<uint8_t>& bytes) {
  // The encoder takes and returns int, and four characters come out for every three bytes, so the
  // input is capped where the output would pass the int range.
  if (bytes.size() > static_cast<size_t>(std::numeric_limits<int>::max() / 4 * 3))
    throw std::length_error("NativeAppUtils.Base64Encode: too many bytes");
  // Four characters for each started group of three, plus one for the NUL that EVP_EncodeBlock
  // appends: 4 bytes need 8 + 1 characters. The resize below cuts that NUL off again.
  std::string out((bytes.size() + 2) / 3 * 4 + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(), static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

// Ignores spaces, tabs and line breaks, then requires whole groups of four with "=" only at the
// very end. Malformed text throws std::invalid_argument, and empty text gives no bytes.
std::vector<uint8_t> NativeAppUtils::Base64Decode(const std::string& content) {
  std::string s;
  s.reserve(content.size());
  for (char c : content)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') s += c;
  if (s.size() % 4 != 0)
    throw std::invalid_argument("NativeAppUtils.Base64Decode: length is not a multiple of 4");
  if (s.empty()) return {};
  if (s.size() > static_cast<size_t>(std::numeric_limits<int>::max()))
    throw std::invalid_argument("NativeAppUtils.Base64Decode: too long");
  // The text has at least four characters here, so looking at the last two is in range.
  const size_t pad = s.back() != '=' ? 0 : s[s.size() - 2] == '=' ? 2 : 1;
  // The first "=" must be where the padding starts. "Q===" counts as two padding characters, but
  // its first "=" is at 1, before 4 - 2, so it is refused. Without any "=", find returns npos,
  // which passes.
  if (s.find('=') < s.size() - pad) throw std::invalid_argument("NativeAppUtils.Base64Decode: bad padding");
  std::vector<uint8_t> out(s.size() / 4 * 3);
  const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(s.data()), static_cast<int>(s.size()));
  if (n < 0 || static_cast<size_t>(n) != out.size())
    throw std::invalid_argument("NativeAppUtils.Base64Decode: invalid character");
  // The decoder writes three bytes per group and turns padding into zero bytes, which are cut
  // here: "QQ==" decodes to three bytes, of which one remains.
  out.resize(out.size() - pad);
  return out;
}

// HMAC-SHA1 of the text under the key; the 20-byte result always encodes to 28 Base64 characters.
std::string NativeAppUtils::ToBase64hmac(const std::string& strText, const std::string& strKey) {
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (!HMAC(EVP_sha1(), strKey.data(), static_cast<int>(strKey.size()),
            reinterpret_cast<const unsigned char*>(strText.data()), strText.size(), mac, &len))
    Fail("ToBase64hmac", "HMAC failed");
  return Base64Encode(std::vector<uint8_t>(mac, mac + len));
}

double NativeAppUtils::GetTimeStamp() {
  // Loaded once into a local, so a source reset to null by another thread between the test and the
  // call does no harm. Without a source, the result is seconds since the Unix epoch with a
  // fraction.
  if (auto src = g_time_source.load(std::memory_order_acquire)) return src();
  auto now = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration<double>(now).count();
}

void NativeAppUtils::SetTimeStampSource(TimeStampSource source) {
  g_time_source.store(source, std::memory_order_release);
}

std::string NativeAppUtils::GetClipBoard() {
  std::lock_guard<std::mutex> lock(g_clipboard_mutex);
  return g_clipboard;
}

void NativeAppUtils::SetClipBoard(const std::string& text) {
  std::lock_guard<std::mutex> lock(g_clipboard_mutex);
  g_clipboard = text;
}

bool NativeAppUtils::CheckStringVisibleInFont(const std::string& str, const std::string& font_file) {
  RefuseNul("CheckStringVisibleInFont", font_file);
  std::vector<uint8_t> bytes;
  try {
    bytes = ReadAllBytes(font_file, "CheckStringVisibleInFont");
  } catch (const std::exception&) {
    Fail("CheckStringVisibleInFont", "cannot open font " + font_file);
  }
  return CheckStringVisibleInFontData(str, bytes);
}

// True when each UTF-16 unit of the text has a loadable glyph with a positive advance; an empty
// text is therefore visible. The caller's font bytes must stay in place until FT_Done_Face, as
// FreeType reads them without copying.
bool NativeAppUtils::CheckStringVisibleInFontData(const std::string& str, const std::vector<uint8_t>& font) {
  const std::u16string units = Utf8ToUtf16(str);
  FT_Library lib = nullptr;
  if (FT_Init_FreeType(&lib) != 0) Fail("CheckStringVisibleInFont", "FreeType init failed");
  FT_Face face = nullptr;
  if (FT_New_Memory_Face(lib, font.data(), static_cast<FT_Long>(font.size()), 0, &face) != 0) {
    FT_Done_FreeType(lib);
    Fail("CheckStringVisibleInFont", "cannot read the font");
  }
  // The default size of a dynamic font is 16 pixels.
  FT_Set_Pixel_Sizes(face, 0, 16);
  bool visible = true;
  for (char16_t u : units) {
    // Surrogates count as glyph 0, so a character outside the basic plane makes the whole text not
    // visible.
    FT_UInt glyph = (u >= 0xD800 && u <= 0xDFFF) ? 0 : FT_Get_Char_Index(face, u);
    if (glyph == 0 || FT_Load_Glyph(face, glyph, FT_LOAD_DEFAULT) != 0 || face->glyph->advance.x <= 0) {
      visible = false;
      break;
    }
  }
  // The face belongs to the library, so it is released first.
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  return visible;
}

// Finds one factor for both sides, so that the picture fits the target and keeps its proportions;
// it never enlarges. 200x400 into 100x100 gets 0.5 from the width, which leaves a height of 200,
// so the height sets 0.25 and the result is 50x100.
void NativeAppUtils::GetSize(int tar_width, int tar_height, int cur_width, int cur_height, int& new_width,
                             int& new_height) {
  // A size below 1 would divide by zero or turn NaN into an int.
  if (tar_width < 1 || tar_height < 1 || cur_width < 1 || cur_height < 1)
    throw std::invalid_argument("NativeAppUtils.GetSize: sizes must be at least 1 (target " + std::to_string(tar_width) +
                                "x" + std::to_string(tar_height) + ", current " + std::to_string(cur_width) + "x" +
                                std::to_string(cur_height) + ")");
  const float w = static_cast<float>(cur_width);
  const float h = static_cast<float>(cur_height);
  float factor = 1.0f;
  if (cur_width > tar_width) factor = static_cast<float>(tar_width) / w;
  new_height = static_cast<int>(factor * h);
  if (new_height > tar_height) factor = static_cast<float>(tar_height) / h;
  new_height = static_cast<int>(factor * h);
  // Cut to whole pixels, so a very flat image can reach 0: 1000x1 into 100x100 gives a height of
  // 0.1. Both ScaleTexture versions raise such a side to 1.
  new_width = static_cast<int>(factor * w);
}

// Resamples the image with bilinear filtering to the size GetSize finds, keeping the channel
// count. The pixel buffer must match width, height and channels exactly, because the sampling
// below indexes it without further checks.
NativeImage NativeAppUtils::ScaleTexture(const NativeImage& source, int max_width, int max_height) {
  if (max_width < 1 || max_height < 1)
    throw std::invalid_argument("NativeAppUtils.ScaleTexture: limits must be at least 1");
  if (source.width < 1 || source.height < 1 || source.channels < 1 || source.channels > 4 ||
      source.pixels.size() != static_cast<size_t>(source.width) * source.height * source.channels)
    throw std::invalid_argument("NativeAppUtils.ScaleTexture: malformed source image");
  NativeImage out;
  GetSize(max_width, max_height, source.width, source.height, out.width, out.height);
  out.width = std::max(out.width, 1);
  out.height = std::max(out.height, 1);
  out.channels = source.channels;
  out.pixels.resize(static_cast<size_t>(out.width) * out.height * out.channels);
  const int c = source.channels;
  // Coordinates outside the image are moved to the nearest edge, since the sampling asks for -1 at
  // the left and bottom borders.
  auto texel = [&](int x, int y, int k) -> float {
    x = std::clamp(x, 0, source.width - 1);
    y = std::clamp(y, 0, source.height - 1);
    return source.pixels[(static_cast<size_t>(y) * source.width + x) * c + k];
  };
  const size_t count = static_cast<size_t>(out.width) * out.height;
  for (size_t i = 0; i < count; ++i) {
    const int x = static_cast<int>(i % out.width);
    const int y = static_cast<int>(i / out.width);
    const float u = static_cast<float>(x) / out.width;
    const float v = static_cast<float>(y) / out.height;
    // Shrinking four pixels to two: x = 1 gives u = 0.5 and px = 1.5, an even mix of pixels 1 and
    // 2, while x = 0 gives px = -0.5 and both neighbours clamp to pixel 0.
    const float px = u * source.width - 0.5f;
    const float py = v * source.height - 0.5f;
    // floor and not a plain cast, which would round -0.5 up to 0 and make the weight `fx`
    // negative.
    const int x0 = static_cast<int>(std::floor(px));
    const int y0 = static_cast<int>(std::floor(py));
    const float fx = px - x0;
    const float fy = py - y0;
    for (int k = 0; k < c; ++k) {
      float top = texel(x0, y0, k) * (1 - fx) + texel(x0 + 1, y0, k) * fx;
      float bottom = texel(x0, y0 + 1, k) * (1 - fx) + texel(x0 + 1, y0 + 1, k) * fx;
      float value = top * (1 - fy) + bottom * fy;
      out.pixels[i * c + k] = static_cast<uint8_t>(std::clamp(std::lround(value), 0L, 255L));
    }
  }
  return out;
}

// The same sizing for an engine texture, but the sampling is left to GetPixelBilinear, with
// coordinates x / w and y / h that start at 0 and stay below 1.
std::shared_ptr<engine::Texture2D> NativeAppUtils::ScaleTexture(const engine::Texture2D& source, int max_width,
                                                               int max_height) {
  if (max_width < 1 || max_height < 1)
    throw std::invalid_argument("NativeAppUtils.ScaleTexture: limits must be at least 1");
  if (source.width() < 1 || source.height() < 1)
    throw std::invalid_argument("NativeAppUtils.ScaleTexture: the source texture is empty");
  int w = 0, h = 0;
  GetSize(max_width, max_height, source.width(), source.height(), w, h);
  w = std::max(w, 1);
  h = std::max(h, 1);
  auto out = std::make_shared<engine::Texture2D>(w, h, source.format(), true);
  std::vector<engine::Color> pixels(static_cast<size_t>(w) * h);
  for (size_t i = 0; i < pixels.size(); ++i) {
    // Pixels are laid out row by row: with w = 4, index 6 is x = 2, y = 1.
    const int x = static_cast<int>(i % w);
    const int y = static_cast<int>(i / w);
    pixels[i] = source.GetPixelBilinear(static_cast<float>(x) / w, static_cast<float>(y) / h);
  }
  out->SetPixels(pixels);
  out->Apply();
  return out;
}

bool NativeAppUtils::CheckStringVisibleInFont(const std::string& str, engine::Font& font) {
  const std::u16string units = Utf8ToUtf16(str);
  // The whole text is requested before any glyph is queried; the size 0 and the style here must
  // match those passed to GetCharacterInfo below.
  font.RequestCharactersInTexture(units, 0, engine::FontStyle::Normal);
  for (char16_t u : units) {
    if (!font.HasCharacter(u)) return false;
    engine::CharacterInfo info;
    if (!font.GetCharacterInfo(u, &info, 0, engine::FontStyle::Normal) || info.advance <= 0) return false;
  }
  return true;
}

std::optional<NativeImage> NativeAppUtils::DecodeImage(const std::vector<uint8_t>& bytes) {
  // stb_image takes the length as an int, so a longer buffer is refused rather than cut by the
  // cast.
  if (bytes.empty() || bytes.size() > static_cast<size_t>(INT32_MAX)) return std::nullopt;
  int w = 0, h = 0, n = 0;
  // The last argument 0 keeps the file's own channel count, which arrives in `n`.
  stbi_uc* data = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &n, 0);
  if (!data) return std::nullopt;
  NativeImage img;
  img.width = w;
  img.height = h;
  img.channels = n;
  const size_t row = static_cast<size_t>(w) * n;
  img.pixels.resize(row * h);
  // Files store the top row first; the engine's images start at the bottom row.
  for (int y = 0; y < h; ++y)
    std::memcpy(img.pixels.data() + static_cast<size_t>(y) * row, data + static_cast<size_t>(h - 1 - y) * row, row);
  // The pixels were copied above, so the decoder's buffer can be released here.
  stbi_image_free(data);
  return img;
}

std::vector<uint8_t> NativeAppUtils::EncodeJPG(const NativeImage& image, int quality) {
  if (image.width < 1 || image.height < 1 || image.channels < 1 || image.channels > 4 ||
      image.pixels.size() != static_cast<size_t>(image.width) * image.height * image.channels)
    throw std::invalid_argument("NativeAppUtils.EncodeJPG: malformed image");
  const size_t row = static_cast<size_t>(image.width) * image.channels;
  // JPEG starts at the top row, so the rows are reversed into a copy, the opposite of what
  // DecodeImage does, and the caller's image stays unchanged.
  std::vector<uint8_t> flipped(image.pixels.size());
  for (int y = 0; y < image.height; ++y)
    std::memcpy(flipped.data() + static_cast<size_t>(y) * row,
                image.pixels.data() + static_cast<size_t>(image.height - 1 - y) * row, row);
  std::vector<uint8_t> out;
  // The encoder calls this repeatedly with pieces of the file, so each one is appended to the
  // vector passed as `ctx`. It captures nothing, as it has to convert to a plain function pointer.
  auto sink = [](void* ctx, void* data, int size) {
    auto* v = static_cast<std::vector<uint8_t>*>(ctx);
    v->insert(v->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
  };
  if (!stbi_write_jpg_to_func(sink, &out, image.width, image.height, image.channels, flipped.data(),
                              std::clamp(quality, 1, 100)))
    Fail("EncodeJPG", "encoder failed");
  return out;
}

// Returns false for a missing or undecodable source, and throws for read and write errors or
// limits below 1. The target is opened only after encoding succeeded, so a bad source leaves an
// existing target as it was.
bool NativeAppUtils::CompressImage(const std::string& raw_path, const std::string& tar_path, int quality,
                                   int max_width, int max_height) {
  RefuseNul("CompressImage", tar_path);
  if (!IsFileExists(raw_path)) return false;
  auto jpg = CompressImageData(ReadAllBytes(raw_path, "CompressImage"), quality, max_width, max_height, raw_path);
  if (!jpg) return false;
  WriteAllBytes(tar_path, jpg->data(), jpg->size(), "CompressImage");
  return true;
}

std::optional<std::vector<uint8_t>> NativeAppUtils::CompressImageData(const std::vector<uint8_t>& raw, int quality,
                                                                      int max_width, int max_height,
                                                                      const std::string& what) {
  // `what` only names the source in the log; the bytes alone decide the result.
  auto image = DecodeImage(raw);
  if (!image) {
    // Writing a 1x1 placeholder as a success would hide the broken source from the caller.
    HostLogError("NativeAppUtils.CompressImage: cannot decode " + what);
    return std::nullopt;
  }
  // An image already within the limits keeps its size but still passes through the resampling and
  // is encoded anew.
  return EncodeJPG(ScaleTexture(*image, max_width, max_height), quality);
}
