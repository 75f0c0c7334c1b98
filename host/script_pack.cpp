/*
 * Turns pack bytes into records and back. Reading walks the bytes with one position that advances
 * past name length, name, data length and data; each step first checks that enough bytes remain.
 * Records gather in a local list that reaches the caller only when the last one is complete.
 * Writing emits the same four parts per record, and both directions share the table of UTF-8 lead
 * bytes because name lengths count characters.
 */
#include "host/script_pack.h"

#include <string_view>

namespace {

// Byte count of the UTF-8 sequence that starts with `lead`, 0 for a byte that cannot start one.
int Utf8SequenceLength(uint8_t lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return lead >= 0xC2 ? 2 : 0;  // C0/C1 only form overlong encodings
  if ((lead & 0xF0) == 0xE0) return 3;
  // Lead bytes above F4 would start code points beyond U+10FFFF, the end of Unicode.
  if ((lead & 0xF8) == 0xF0) return lead <= 0xF4 ? 4 : 0;
  return 0;
}

// Needs pos <= bytes.size(), as the unsigned subtraction would wrap otherwise. Leaves `out`
// untouched on failure. The bytes 2C 01 00 00 give 300.
bool ReadInt32(std::span<const uint8_t> bytes, size_t pos, int32_t* out) {
  if (bytes.size() - pos < 4) return false;
  const uint32_t v = uint32_t(bytes[pos]) | uint32_t(bytes[pos + 1]) << 8 | uint32_t(bytes[pos + 2]) << 16 |
                     uint32_t(bytes[pos + 3]) << 24;
  *out = static_cast<int32_t>(v);
  return true;
}

// Shifting the unsigned value puts the low byte first whatever the host's byte order: 300 becomes
// 2C 01 00 00.
void WriteInt32(std::vector<uint8_t>& out, int32_t value) {
  const uint32_t v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Returns false in every case, so a parse step can report and leave in one statement.
bool Fail(std::string* error, size_t record, size_t offset, const std::string& what) {
  if (error) {
    *error = "record " + std::to_string(record) + " at byte " + std::to_string(offset) + ": " + what;
  }
  return false;
}

}  // namespace

int64_t ScriptPack::CountUtf8Characters(std::string_view text) {
  int64_t count = 0;
  size_t i = 0;
  while (i < text.size()) {
    const int len = Utf8SequenceLength(static_cast<uint8_t>(text[i]));
    // Checked before the loop below, which would otherwise read past the end of a sequence cut
    // short.
    if (len == 0 || text.size() - i < size_t(len)) return -1;
    for (int k = 1; k < len; ++k) {
      if ((static_cast<uint8_t>(text[i + k]) & 0xC0) != 0x80) return -1;
    }
    i += size_t(len);
    ++count;
  }
  return count;
}

bool ScriptPack::Parse(std::span<const uint8_t> bytes, std::vector<ScriptPackRecord>* records, std::string* error) {
  records->clear();
  std::vector<ScriptPackRecord> parsed;
  size_t pos = 0;
  while (pos < bytes.size()) {
    const size_t record_start = pos;
    // The number of finished records is also the zero-based index of the one being read, as used
    // in error texts.
    const size_t index = parsed.size();
    int32_t name_chars = 0;
    if (!ReadInt32(bytes, pos, &name_chars)) return Fail(error, index, pos, "name length cut short");
    if (name_chars < 0) return Fail(error, index, pos, "negative name length " + std::to_string(name_chars));
    pos += 4;

    // The length counts characters, so walk the UTF-8 sequences to find the name's end.
    const size_t name_start = pos;
    // Characters and bytes differ: "é.lua" has a length of 5 but moves pos by 6.
    for (int32_t c = 0; c < name_chars; ++c) {
      if (pos >= bytes.size()) return Fail(error, index, record_start, "name cut short");
      const int len = Utf8SequenceLength(bytes[pos]);
      if (len == 0) return Fail(error, index, pos, "name is not valid UTF-8");
      if (bytes.size() - pos < size_t(len)) return Fail(error, index, record_start, "name cut short");
      for (int k = 1; k < len; ++k) {
        if ((bytes[pos + k] & 0xC0) != 0x80) return Fail(error, index, pos, "name is not valid UTF-8");
      }
      pos += size_t(len);
    }
    ScriptPackRecord record;
    record.name.assign(reinterpret_cast<const char*>(bytes.data() + name_start), pos - name_start);

    int32_t data_len = 0;
    if (!ReadInt32(bytes, pos, &data_len)) {
      return Fail(error, index, pos, "data length of \"" + record.name + "\" cut short");
    }
    if (data_len < 0) {
      return Fail(error, index, pos, "negative data length " + std::to_string(data_len) + " of \"" + record.name + "\"");
    }
    pos += 4;
    // Compares with what remains instead of adding to pos, so a huge length cannot overflow the
    // sum.
    if (bytes.size() - pos < size_t(data_len)) {
      return Fail(error, index, record_start,
                  "data of \"" + record.name + "\" cut short (" + std::to_string(bytes.size() - pos) + " of " +
                      std::to_string(data_len) + " bytes)");
    }
    record.data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(pos),
                       bytes.begin() + static_cast<std::ptrdiff_t>(pos + size_t(data_len)));
    pos += size_t(data_len);
    parsed.push_back(std::move(record));
  }
  *records = std::move(parsed);
  return true;
}

// A record named "a" with two data bytes takes 4 + 1 + 4 + 2 = 11 bytes.
std::vector<uint8_t> ScriptPack::Write(const std::vector<ScriptPackRecord>& records) {
  std::vector<uint8_t> out;
  for (const auto& r : records) {
    const int64_t chars = CountUtf8Characters(r.name);
    WriteInt32(out, static_cast<int32_t>(chars < 0 ? int64_t(r.name.size()) : chars));
    out.insert(out.end(), r.name.begin(), r.name.end());
    WriteInt32(out, static_cast<int32_t>(r.data.size()));
    out.insert(out.end(), r.data.begin(), r.data.end());
  }
  return out;
}
