/*
 * Keeps a bundle catalogue in memory and on disk: a list of bundles with MD5, size and priority, a
 * set of MD5 states, and a small version text. Reads go through ReadCatalogue and writes through
 * WriteCatalogue, which choose between a plain path and a judged folder; the parsers then fill
 * list_, file_state_ or the version fields. A failed catalogue read returns false, leaves its
 * reason in read_error_ and logs it, while failed lookups of a location throw. Loading a bundle
 * looks its name up in list_, turns the entry into a file and offset, and opens that. States are
 * appended one at a time through a stream that stays open, until a torn record forces a whole
 * rewrite.
 */
#include "assets/asset_bundle_set.h"

#include <openssl/evp.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <stdexcept>
#include <tuple>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "assets/asset_bundle_const.h"
#include "assets/asset_log.h"
#include "assets/catalogue_io.h"
#include "assets/data_files.h"
#include "engine/content/asset_bundle.h"
#include "engine/content/asset_bundle_manifest.h"
#include "engine/web/all_pass_certificate_handler.h"
#include "engine/web/web_request.h"

namespace AssetBundles {
namespace {

// An empty dir gives the bare name, not "/name", which would point at the root: "" and "a" give
// "a", while "d" and "d/" both give "d/a".
std::string JoinDir(const std::string& dir, const char* name) {
  if (dir.empty() || dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

std::string_view Trim(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// The high half of a byte comes first, so 0xAF becomes "AF"; the result has exactly 2 * n
// characters.
std::string UpperHex(const unsigned char* bytes, std::size_t n) {
  static const char* digits = "0123456789ABCDEF";
  std::string out(n * 2, '0');
  for (std::size_t i = 0; i < n; ++i) {
    out[2 * i] = digits[bytes[i] >> 4];
    out[2 * i + 1] = digits[bytes[i] & 15];
  }
  return out;
}

// Declared early and defined further down in the same unnamed namespace. It takes ownership of the
// bytes because the list's entries are views into them.
bool ParseSetFile(BundleList& list, std::unique_ptr<std::string> bytes, std::string* error);

using engine::lua::FileAccess;
using engine::lua::WritePath;

// Closes a descriptor at the end of a scope.
struct Closer {
  int fd;
  ~Closer() {
    if (fd >= 0) ::close(fd);
  }
};

// The folder of a judged file, opened beneath its allowed folder, and its last name, for the *at calls.
int ParentOf(const WritePath& file, std::string* last, const char* operation) {
  const int dir = file.OpenParent(last);
  if (dir < 0) {
    throw std::runtime_error(std::string("AssetBundleSet.") + operation + ": cannot write " + file.str() + ": " +
                             std::strerror(errno));
  }
  // Not negative here, and owned by the caller, which has to close it; the callers below put it in
  // a Closer.
  return dir;
}

}  // namespace

void AssetBundleSet::WriteFileReplacing(const std::string& path, std::string_view bytes,
                                        const char* operation) {
  DataFiles::WriteReplacing(path, bytes, operation);
}

AssetBundleSet::AssetBundleSet(std::string path, std::optional<std::string> platform)
    : path_(std::move(path)), platform_(platform ? std::move(*platform) : AssetBundleConst::GetPlatformName()) {}

AssetBundleSet::~AssetBundleSet() { CloseStateWriter(); }

void AssetBundleSet::SetJudgedFolder(WritePath folder) {
  CloseStateWriter();  // its file is the old folder's
  // Has to come before the move on the next line, which leaves folder unusable. WriteState later
  // compares its target with path_.
  path_ = folder.local();
  judged_ = std::move(folder);
}

// Sets *shown on success and on failure alike, so that callers can name the file in their own
// error lines. The result is nullopt when nothing could be read; an empty file is a valid, empty
// result.
std::optional<std::string> AssetBundleSet::ReadCatalogue(const char* name, std::string* shown) const {
  if (!judged_) {
    *shown = JoinDir(path_, name);
    return _ReadFile(*shown);
  }
  const auto file = judged_->Child<FileAccess::kRead>(name);
  *shown = file.str();
  auto bytes = file.ReadAll();
  if (!bytes) LogError("_ReadFile fail:file not exist :" + *shown);
  return bytes;
}

void AssetBundleSet::WriteCatalogue(const WritePath* into, const std::optional<std::string>& dir, const char* name,
                                    std::string_view bytes, const char* operation) const {
  // The plain path is used only when neither an explicit judged target nor a judged folder of the
  // set exists. Otherwise into wins over judged_.
  if (!into && !judged_) return WriteFileReplacing(JoinDir(dir ? *dir : path_, name), bytes, operation);
  // Once the set has a judged folder, a target given as plain text is refused with an exception
  // instead of being written outside that folder.
  if (!into && dir) {
    throw std::logic_error(std::string("AssetBundleSet.") + operation +
                           ": a set made by a script writes beneath judged folders only");
  }
  const WritePath file = (into ? *into : *judged_).Child<FileAccess::kWrite>(name);
  std::string last;
  // Stays open until the write below has finished, since that write names the file relative to
  // this descriptor; Closer then closes it, also when the write throws.
  Closer parent{ParentOf(file, &last, operation)};
  DataFiles::WriteReplacingAt(parent.fd, last, file.str(), bytes, operation);
}

// An empty target counts as no target, so both mean the set's own folder.
std::string AssetBundleSet::Dir(const std::optional<std::string>& target) const {
  return target && !target->empty() ? *target : path_;
}

std::optional<std::string> AssetBundleSet::_ReadFile(const std::string& path) {
  // Text holding "://" is fetched as a web request, anything else is opened as a local file.
  if (path.find("://") != std::string::npos) {
    std::string bytes, error;
    if (engine::WebRequest::ReadAll(path, &bytes, &error, std::make_shared<engine::AllPassCertificateHandler>()))
      return bytes;
    LogError("_ReadFile fail:" + error + ":" + path);
    return std::nullopt;
  }
  std::FILE* file = std::fopen(path.c_str(), "rb");
  struct stat info {};
  // The null test must stay first, because fileno needs an open stream. The regular-file test
  // refuses folders, which fopen can open for reading on some platforms.
  if (!file || ::fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) {
    if (file) std::fclose(file);
    LogError("_ReadFile fail:file not exist :" + path);
    return std::nullopt;
  }
  std::string bytes;
  bytes.resize(static_cast<std::size_t>(info.st_size));
  // The size was taken by fstat before reading, so a file that shrinks in between yields fewer
  // bytes and is reported as a read error rather than returned half filled.
  std::size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
  if (got != bytes.size()) {
    LogError("_ReadFile fail:read error :" + path);
    return std::nullopt;
  }
  return bytes;
}

// ---------------------------------------------------------------- set file

namespace {
// Reads four little-endian bytes at any alignment: 2C 01 00 00 gives 300. The bytes are widened to
// unsigned before shifting, so that a top byte of 0x80 or more does not shift into a sign bit.
std::int32_t LoadInt(const unsigned char* p) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                                   static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24);
}

// Whether name `a` comes strictly before `b` in byte order. Both must be followed, from their first
// byte, by at least 32 readable bytes: every name of a checked set file record is (an MD5 text and
// two ints come after it). Names of up to 32 bytes compare without a branch on where they differ,
// which no predictor guesses in a sorted list.
bool RecordNameBefore(std::string_view a, std::string_view b) {
#if defined(__SSE2__)
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  // Both halves are loaded in full even for shorter names; bits at n and above come from the bytes
  // after a name and are masked out below.
  if (n <= 32) {
    std::uint64_t same = 0, not_above = 0;  // bit i: a[i] == b[i], a[i] <= b[i]
    for (int half = 0; half < 2; ++half) {
      __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a.data() + 16 * half));
      __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b.data() + 16 * half));
      same |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y))))
              << (16 * half);
      // SSE2 has no unsigned "less or equal" for bytes, so it is built from the minimum: min(x, y)
      // == x exactly when x <= y.
      not_above |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(
                       _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(x, y), x))))
                   << (16 * half);
    }
    // A marker bit just past the compared bytes. It can be bit 32, which is why the masks have 64
    // bits. Comparing "ab" with "abc" gives n = 2 and end = 4.
    const std::uint64_t end = std::uint64_t{1} << n;
    // The first byte where the names differ, or the end of the shorter one decides.
    const std::uint64_t differ = (~same & (end - 1)) | end;
    // Keeps only the lowest set bit, the first deciding position. For "ab" and "abc" bits 0 and 1
    // are equal, so differ = 4 and first = 4.
    const std::uint64_t first = differ & (0 - differ);
    // The marker bit is set only when a is the shorter name. "ab" and "abc" give 3 | 4 = 7, which
    // meets first = 4, so the answer is true; swapped, or with equal names, the marker is missing
    // and the answer is false.
    const std::uint64_t before = (not_above & (end - 1)) | (a.size() < b.size() ? end : 0);
    return (first & before) != 0;
  }
#endif
  // The same order as the fast path, since string_view compares chars as unsigned bytes and puts a
  // prefix before the longer name.
  return a < b;
}

struct SetRecord {
  std::string_view name, md5;
  std::int32_t size = 0, priority = 0;
  // A record that was read takes up at least some bytes, so 0 can never be a real end.
  std::size_t end = 0;  // where the next record starts; 0 when the record cannot be read
};

// Any record the fast path of ParseSetFile does not take: the reader names what is wrong and where.
[[gnu::noinline]] SetRecord ReadSetRecord(std::string_view data, std::size_t at, std::string* error) {
  SetRecord r;
  CatalogueReader reader(data, at);
  // The chain stops at the first field that fails, so the reader's error and position belong to
  // that field.
  if (reader.ReadText(&r.name) && reader.ReadText(&r.md5) && reader.ReadInt(&r.size) && reader.ReadInt(&r.priority))
    r.end = reader.position();
  else
    *error = reader.error();
  return r;
}

// The entry of a record that ParseSetFile checked: its MD5 text and two ints follow the name.
AssetBundleInfo DecodeSetRecord(std::string_view bytes, std::string_view name) {
  AssetBundleInfo e;
  e.name_ = name;
  // The name must be a view into the file's bytes, not a copy, because the other fields are found
  // by their distance from its end.
  const auto* p = reinterpret_cast<const unsigned char*>(name.data() + name.size());
  // A one-byte length prefix of 32. The MD5 text is then at p + 1 to p + 32, the size at p + 33
  // and the priority at p + 37.
  if (p[0] == 32) {
    e.md5_ = std::string_view(reinterpret_cast<const char*>(p + 1), 32);
    e.size_ = LoadInt(p + 33);
    e.priority_ = LoadInt(p + 37);
    return e;
  }
  // Starts at the MD5's length prefix. The results below need no test, because ParseSetFile has
  // already read the same fields successfully.
  CatalogueReader reader(bytes, static_cast<std::size_t>(name.data() - bytes.data()) + name.size());
  reader.ReadText(&e.md5_);  // a length prefix written in more groups than it needs
  reader.ReadInt(&e.size_);
  reader.ReadInt(&e.priority_);
  return e;
}

bool ParseSetFile(BundleList& list, std::unique_ptr<std::string> bytes, std::string* error) {
  if (bytes->size() > 0xffffffffu) {
    *error = "set file of 4 GiB or more";
    return false;
  }
  // An estimate taken before bytes is moved away. A usual record takes 42 bytes plus its name, so
  // 48 fits a name of 6 characters; 4800 bytes give 101.
  std::size_t expected = bytes->size() / 48 + 1;  // records are rarely shorter
  // Walks the whole file once, checking the records and handing their names to the builder. It
  // returns false with *error set at the first bad record.
  auto fill = [&](BundleList::Builder& builder, const std::string& data) {
    const auto* const base = reinterpret_cast<const unsigned char*>(data.data());
    const unsigned char* p = base;
    const unsigned char* const end = base + data.size();
    std::string_view previous;
    bool in_order = true;
    while (p < end) {
      std::string_view name, md5;
      std::int32_t size = 0;  // the priority needs no check: its bytes are there
      // The usual record, a name of fewer than 128 bytes and a text of 32 bytes, is taken in one
      // bounds check.
      const std::size_t length = p[0];
      // The 42 bytes are two length bytes, 32 of MD5 text and two ints of 4. For "ui.abd" (6) the
      // MD5 starts at p + 8, the size at p + 40 and the next record at p + 48. The bounds test
      // must precede p[length + 1], which could otherwise lie past the end.
      if (length < 0x80 && static_cast<std::size_t>(end - p) >= length + 42 && p[length + 1] == 32) {
        name = std::string_view(reinterpret_cast<const char*>(p + 1), length);
        md5 = std::string_view(reinterpret_cast<const char*>(p + length + 2), 32);
        size = LoadInt(p + length + 34);
        p += length + 42;
      } else {
        // Taken for long names, for texts of another length and for a file cut short; only the
        // reader can tell which of them are errors.
        SetRecord r = ReadSetRecord(data, static_cast<std::size_t>(p - base), error);
        if (r.end == 0) return false;
        name = r.name;
        md5 = r.md5;
        size = r.size;
        p = base + r.end;
      }
      // Besides refusing bad data, this guarantees 32 readable bytes after the name, which
      // RecordNameBefore relies on a few lines below, so it has to run first.
      if (!IsMD5Text(md5)) {
        *error = "record " + std::string(name) + " has no MD5 of 32 hexadecimal digits";
        return false;
      }
      if (size < 0) {
        *error = "record " + std::string(name) + " has a negative size " + std::to_string(size);
        return false;
      }
      // previous has no data before the first record. The comparison is strict, so a repeated name
      // also counts as out of order: a, b, b clears the flag at the second b.
      if (previous.data()) in_order &= RecordNameBefore(previous, name);
      previous = name;
      builder.Add(name);
    }
    if (!in_order) builder.NotInOrder();
    return true;
  };
  // The list receives the buffer together with DecodeSetRecord, whose entries point into that
  // buffer, so they are usable only while it lives.
  return list.Rebuild(std::move(bytes), expected, &DecodeSetRecord, fill);
}
}  // namespace

std::string AssetBundleSet::Origin(const char* file_name) const {
  return bytes_origin_.empty() ? JoinDir(path_, file_name) : bytes_origin_;
}

bool AssetBundleSet::ReadSet() {
  std::string path;
  auto bytes = ReadCatalogue(AssetBundleConst::set_filename, &path);
  if (!bytes) {
    // Both ReadSet forms set read_error_ on failure and clear it on success, so it describes the
    // latest read.
    read_error_ = "missing or unreadable";
    LogError("ReadSet error:" + path);
    return false;
  }
  std::string error;
  if (ParseSetFile(list_, std::make_unique<std::string>(std::move(*bytes)), &error))
    return read_error_.clear(), true;
  read_error_ = error;
  LogError("ReadSet error: " + error + ": " + path);
  return false;
}

bool AssetBundleSet::ReadSet(std::string_view bytes) {
  std::string error;
  // Copies the caller's bytes, because the list must own what its entries point into.
  if (ParseSetFile(list_, std::make_unique<std::string>(bytes), &error)) return read_error_.clear(), true;
  read_error_ = error;
  LogError("ReadSet error: " + error + ": " + Origin(AssetBundleConst::set_filename));
  return false;
}

std::string AssetBundleSet::SetFileBytes() const {
  // Unchanged since it was read: the file itself, whatever order its records are in.
  if (const std::string* read = list_.FileBytes()) return *read;
  // Writes name, MD5, size and priority in the order ParseSetFile reads them, so the two must
  // change together.
  CatalogueWriter writer;
  for (const AssetBundleInfo& e : list_) {
    writer.WriteText(e.name_);
    writer.WriteText(e.md5_);
    writer.WriteInt(e.size_);
    writer.WriteInt(e.priority_);
  }
  return writer.Take();
}

void AssetBundleSet::WriteSet(const std::optional<std::string>& target) const {
  // An empty target is turned into none here; passed on as it is, it would make WriteCatalogue
  // throw for a set with a judged folder.
  WriteCatalogue(nullptr, target && !target->empty() ? target : std::nullopt, AssetBundleConst::set_filename,
                 SetFileBytes(), "WriteSet");
}

void AssetBundleSet::WriteSet(const WritePath& target) const {
  WriteCatalogue(&target, std::nullopt, AssetBundleConst::set_filename, SetFileBytes(), "WriteSet");
}

// An MD5 digest has 16 bytes, so the result is 32 upper-case hexadecimal digits. The buffer has
// room for the largest digest OpenSSL can return.
std::string AssetBundleSet::MD5Text(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr))
    throw std::runtime_error("AssetBundleSet: MD5 failed");
  return UpperHex(digest, length);
}

// ---------------------------------------------------------------- state file

bool AssetBundleSet::ReadState() {
  std::string path;
  auto bytes = ReadCatalogue(AssetBundleConst::state_filename, &path);
  if (!bytes) {
    read_error_ = "missing or unreadable";
    LogError("ReadState error:" + path);
    return false;
  }
  return ReadState(*bytes);
}

// Adds to the states already held instead of replacing them. The MD5s are collected first, so a
// file refused for a bad record leaves file_state_ as it was.
bool AssetBundleSet::ReadState(std::string_view bytes) {
  std::vector<std::string_view> md5s;
  CatalogueReader reader(bytes);
  while (!reader.AtEnd()) {
    std::string_view md5;
    if (!reader.ReadText(&md5)) break;
    if (!IsMD5Text(md5)) {
      // The position is past the text, so its length is taken off to report where the text starts:
      // a bad text of 5 characters after a one-byte prefix is reported at byte 1.
      read_error_ = "record at byte " + std::to_string(reader.position() - md5.size()) +
                    " is no MD5 of 32 hexadecimal digits";
      LogError("ReadState error: " + read_error_ + ": " + Origin(AssetBundleConst::state_filename));
      return false;
    }
    md5s.push_back(md5);
  }
  if (!reader.ok()) {
    // A record cut short by a crash mid-append: the whole records before it stand, and the next
    // write rewrites the file whole instead of appending after the torn bytes.
    LogError("ReadState: torn record dropped (" + reader.error() + "), " + std::to_string(md5s.size()) +
             " records kept: " + Origin(AssetBundleConst::state_filename));
    // Makes the next AddState go through WriteState instead of appending.
    state_torn_ = true;
  }
  read_error_.clear();
  file_state_.reserve(file_state_.size() + md5s.size());
  for (auto md5 : md5s) file_state_.emplace(md5);
  return true;
}

namespace {
std::string StateFileBytes(const std::unordered_set<std::string>& state) {
  // These are views of the set's own strings, so the set must not change until the bytes are
  // written.
  std::vector<std::string_view> md5s(state.begin(), state.end());
  std::sort(md5s.begin(), md5s.end());  // no meaning, but the same state gives the same bytes
  CatalogueWriter writer;
  for (auto md5 : md5s) writer.WriteText(md5);
  return writer.Take();
}
}  // namespace

void AssetBundleSet::WriteState(const std::optional<std::string>& target) {
  // Closed first so that no append stream is open on the file while it is replaced; the next
  // AddState opens it again.
  CloseStateWriter();
  WriteCatalogue(nullptr, target && !target->empty() ? target : std::nullopt, AssetBundleConst::state_filename,
                 StateFileBytes(file_state_), "WriteState");
  // Only a rewrite that succeeded makes the torn file whole.
  if (Dir(target) == path_) state_torn_ = false;
}

void AssetBundleSet::WriteState(const WritePath& target) {
  CloseStateWriter();
  WriteCatalogue(&target, std::nullopt, AssetBundleConst::state_filename, StateFileBytes(file_state_), "WriteState");
  // Writing a copy into another folder leaves the set's own torn file as it is, so the flag is
  // cleared only when both folders resolve to the same place.
  if (judged_ && target.resolved() == judged_->resolved()) state_torn_ = false;
}

void AssetBundleSet::AddState(const std::string& md5) {
  if (!IsMD5Text(md5)) throw std::invalid_argument("AssetBundleSet.AddState: not an MD5 of 32 hexadecimal digits: " + md5);
  // Must come before both ways of writing, because WriteState writes what file_state_ holds. If
  // the append fails, the MD5 stays here and the next AddState includes it in its rewrite.
  file_state_.insert(md5);
  if (state_torn_) return WriteState();
  std::string path = JoinDir(path_, AssetBundleConst::state_filename);
  // The stream is opened on the first call and kept, so later calls only append. CloseStateWriter
  // makes the next call open it again.
  if (!state_writer_ && judged_) {
    const WritePath file = judged_->Child<FileAccess::kWrite>(AssetBundleConst::state_filename);
    std::string last;
    Closer parent{ParentOf(file, &last, "AddState")};
    path = file.str();
    state_writer_ = DataFiles::OpenAppendAt(parent.fd, last, path, "AddState");
  }
  if (!state_writer_) state_writer_ = DataFiles::OpenAppend(path, "AddState");
  CatalogueWriter writer;
  writer.WriteText(md5);
  try {
    DataFiles::Append(state_writer_, writer.bytes(), path, "AddState");
  } catch (const std::exception&) {
    // A record that may be torn: the next write rewrites the file whole.
    CloseStateWriter();
    state_torn_ = true;
    throw;
  }
}

// Compares byte for byte, so the case of the hexadecimal digits matters.
bool AssetBundleSet::GetState(std::string_view md5) const { return file_state_.count(std::string(md5)) != 0; }

// Can be called repeatedly: the pointer is cleared after closing, and a null pointer is skipped.
void AssetBundleSet::CloseStateWriter() {
  if (state_writer_) {
    std::fclose(state_writer_);
    state_writer_ = nullptr;
  }
}

// ---------------------------------------------------------------- version file

bool AssetBundleSet::ReadVersion() {
  std::string path;
  auto bytes = ReadCatalogue(AssetBundleConst::set_version_filename, &path);
  if (!bytes) {
    // Kept twice because a later read of the set or state file overwrites read_error_, while
    // version_error_ changes only with version reads here.
    read_error_ = version_error_ = "missing or unreadable";
    LogError("ReadVersion fail:" + path);
    return false;
  }
  return ReadVersion(*bytes);
}

bool AssetBundleSet::ReadVersion(std::string_view text) {
  std::string path = Origin(AssetBundleConst::set_version_filename);
  // Skips a UTF-8 byte order mark, which would otherwise make the first line fail as a number.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::vector<std::string_view> lines;
  // Takes at most four lines and ignores the rest. A line break at the very end adds no empty
  // line, so "7\nm\nt\n" gives three.
  while (!text.empty() && lines.size() < 4) {
    std::size_t end = text.find('\n');
    lines.push_back(Trim(text.substr(0, end)));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  if (lines.size() < 3) {
    read_error_ = version_error_ = "fewer than 3 lines";
    LogError("ReadVersion fail: fewer than 3 lines: " + path);
    return false;
  }
  std::int32_t version = 0;
  auto [end, ec] = std::from_chars(lines[0].data(), lines[0].data() + lines[0].size(), version);
  // The number must fill the whole line: "12a" stops early and is refused, as are an empty line
  // and a value too large for 32 bits. The version fields are still untouched at this point.
  if (ec != std::errc() || end != lines[0].data() + lines[0].size()) {
    read_error_ = version_error_ = "first line is not a version number";
    LogError("ReadVersion fail: first line is not a version number: " + path);
    return false;
  }
  read_error_.clear();
  version_error_.clear();
  svn_version_ = version;
  // A default that a non-empty fourth line replaces below; with three lines url_ holds the text of
  // the first.
  url_ = std::string(lines[0]);
  md5_ = std::string(lines[1]);
  time_ = std::string(lines[2]);
  if (lines.size() > 3 && !lines[3].empty()) url_ = std::string(lines[3]);
  return true;
}

// Produces the three lines ReadVersion requires; url_ is not among them.
std::string AssetBundleSet::VersionFileText() const {
  return std::to_string(svn_version_) + "\n" + md5_ + "\n" + time_ + "\n";
}

void AssetBundleSet::WriteVersion(const std::optional<std::string>& target) const {
  WriteCatalogue(nullptr, target, AssetBundleConst::set_version_filename, VersionFileText(), "WriteVersion");
}

void AssetBundleSet::WriteVersion(const WritePath& target) const {
  WriteCatalogue(&target, std::nullopt, AssetBundleConst::set_version_filename, VersionFileText(), "WriteVersion");
}

void AssetBundleSet::GenerateVersion(std::int32_t version, std::string time) {
  std::string path;
  auto bytes = ReadCatalogue(AssetBundleConst::set_filename, &path);
  if (!bytes) throw std::runtime_error("AssetBundleSet.GenerateVersion: cannot read " + path);
  // Hashes the set file as stored, not list_, so changes to the list count only after WriteSet.
  // The result stays in memory until WriteVersion.
  md5_ = MD5Text(*bytes);
  svn_version_ = version;
  time_ = std::move(time);
}

// ---------------------------------------------------------------- entries

void AssetBundleSet::Add(std::string_view name, std::string_view md5, std::int32_t size, std::int32_t priority) {
  // Add makes the same checks on MD5 and size as ParseSetFile, so that a set written from these
  // entries passes them when read back.
  if (!IsMD5Text(md5))
    throw std::invalid_argument("AssetBundleSet.Add: not an MD5 of 32 hexadecimal digits for " + std::string(name));
  if (size < 0)
    throw std::invalid_argument("AssetBundleSet.Add: negative size " + std::to_string(size) + " for " + std::string(name));
  list_.Put(name, md5, size, priority);
}

// An empty string means the bundle is not in the set.
std::string AssetBundleSet::GetMD5(std::string_view name) const {
  const AssetBundleInfo* e = list_.Find(name);
  return e ? std::string(e->md5_) : std::string();
}

std::int32_t AssetBundleSet::GetSize(std::string_view name) const {
  const AssetBundleInfo* e = list_.Find(name);
  // 0 stands for an unknown bundle as well as for one listed with size 0.
  return e ? e->size_ : 0;
}

// Files are named by content and grouped by the first two characters: an MD5 starting with "AB12"
// lies in "data/AB/" under its full text plus ".abd".
std::string AssetBundleSet::GetFileRelativePath(std::string_view md5) {
  std::string out = "data/";
  out.append(md5.substr(0, 2));
  out += '/';
  out.append(md5);
  out += ".abd";
  return out;
}

std::string AssetBundleSet::GetFileRelativePath(const AssetBundleInfo& info) { return GetFileRelativePath(info.md5_); }

std::string AssetBundleSet::GetFilePath(std::string_view name) const {
  const AssetBundleInfo* e = list_.Find(name);
  if (!e) {
    std::string line = "GetFilePath not in set: " + std::string(name);
    LogError(line);
    throw std::runtime_error(line);
  }
  if (e->pack_name_.empty()) return path_ + GetFileRelativePath(*e);
  // pack_name_ is a view and need not end in a null character, so it is copied before being passed
  // as a C string.
  return JoinDir(path_, std::string(e->pack_name_).c_str());
}

std::pair<std::string, std::int64_t> AssetBundleSet::RelativeLocation(std::string_view name) const {
  const AssetBundleInfo* e = list_.Find(name);
  if (!e) {
    std::string line = "LoadAssetBundle not in set: " + std::string(name);
    LogError(line);
    throw std::runtime_error(line);
  }
  std::int64_t offset = AssetBundleConst::file_offset();
  if (e->pack_name_.empty()) return {GetFileRelativePath(*e), offset};
  // A pack holds the bundle at its own offset, to which the common file offset is added: 1000 in
  // the pack and a common 16 would give 1016.
  return {std::string(e->pack_name_), e->offset_ + offset};
}

std::pair<std::string, std::int64_t> AssetBundleSet::GetBundleLocation(std::string_view name) const {
  const std::int64_t offset = RelativeLocation(name).second;  // its "LoadAssetBundle not in set" first
  return {GetFilePath(name), offset};
}

// ---------------------------------------------------------------- manifest and loading

std::shared_ptr<engine::AssetBundle> AssetBundleSet::LoadAssetBundle(std::string_view name) const {
  std::string file;
  std::shared_ptr<engine::AssetBundle> bundle;
  // Checked against its header's CRC: a file damaged in the package or the data folder is refused here.
  if (judged_) {
    // A pack name that would lead out of the folder is refused here (PathRefused).
    const auto [relative, offset] = RelativeLocation(name);
    const auto judged = judged_->Child<FileAccess::kRead>(relative);
    file = judged.str();
    bundle = engine::AssetBundle::LoadFromDescriptorChecked(judged.Open(O_RDONLY), file,
                                                           static_cast<std::uint64_t>(offset));
  } else {
    std::int64_t offset = 0;
    std::tie(file, offset) = GetBundleLocation(name);
    auto local = engine::WebRequest::LocalPath(file);
    if (local) bundle = engine::AssetBundle::LoadFromFileChecked(*local, static_cast<std::uint64_t>(offset));
  }
  // Reached by both routes with a null bundle when the file could not be opened as one. A name
  // that is not in the set has already thrown, so callers must expect both outcomes.
  if (!bundle) LogError("LoadAssetBundle failed: " + file + " (bundle " + std::string(name) + ")");
  return bundle;
}

bool AssetBundleSet::ReadManifest(const std::optional<std::string>& platform) {
  std::shared_ptr<engine::AssetBundle> bundle = LoadAssetBundle(platform ? *platform : platform_);
  if (!bundle) return false;
  // Cleared only once the bundle has loaded, so a failed load keeps the previous manifest, while a
  // bundle without a readable one leaves none.
  manifest_ = nullptr;
  is_zip_ = false;
  manifest_ = bundle->LoadAsset<engine::AssetBundleManifest>(engine::AssetBundleManifest::kAssetName);
  bundle->Unload(false);
  if (!manifest_) LogError("ReadManifest: " + bundle->bundleName() + " holds no readable AssetBundleManifest");
  return manifest_ != nullptr;
}

// The result is true whatever the bundle holds, and a null bundle just clears the manifest, so the
// return value does not tell whether one was found. Unlike the other form, this one leaves
// unloading the bundle to the caller.
bool AssetBundleSet::ReadManifest(const std::shared_ptr<engine::AssetBundle>& bundle) {
  manifest_ = nullptr;
  is_zip_ = false;
  if (bundle) manifest_ = bundle->LoadAsset<engine::AssetBundleManifest>(engine::AssetBundleManifest::kAssetName);
  return true;
}

}  // namespace AssetBundles
