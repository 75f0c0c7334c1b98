#pragma once
// How a log line's text is written by a sink that writes lines (a terminal, the log file). Every line the
// client writes passes PrintableLogText (or PrintableLogStack): the masking of secrets and personal data
// over the whole message, the cut to the shown length, the escaping, in that order, in time linear in
// the message's length. A message may hold any text a script or a peer passed; written as it is,
// "\nFAKE: gameclient: 0 frames" would pass for a line of the client's own, an escape sequence would
// drive the terminal, and a token in an error text would end up in a file that players send us.
//
//   std::cerr << "Log: " << engine::PrintableLogText(text) << "\n";
//
// Only what is written changes: log handlers (and through them the scripts) get the full text. A message
// is masked once: stderr and the log file get the same written form (the last short messages' forms are
// kept; LogMaskingCount counts the maskings).
//
// Masking (MaskLogSecrets), by structure; each masked value becomes kLogMask, a value that already is
// kLogMask stays, an empty one ("") stays (it hides nothing):
// - URLs ("scheme://..." and a scheme-relative "//user:pw@host/p"): scheme, host, port and path stay;
//   the user information is masked whole ("https://<redacted>@host/p", also when it holds "%40" or
//   "@"), and so is every value of the query ("?a=<redacted>&b=<redacted>", a bare "?item" whole), of
//   path parameters (";jsessionid=<redacted>") and of the fragment's pairs ("#access_token=<redacted>";
//   a bare anchor "#intro" stays).
// - Pairs under a secret's name (IsSecretName): a value is masked by where it stands, whatever its shape
//   and whatever words it holds ("MyPass99", "sk_live_..." are values all the same). The value after
//   `name=`, `name:`, `"name":`, a Lua key `["name"]=`, `name => `, `name ->`, `name := ` (blanks and line
//   breaks around the separator allowed): a quoted value to its quote, a bracketed one to its bracket, a
//   bare one to a blank without a sentence's closing ".,:!?" (for `name:`, to the end of its clause; in
//   an address also to "/", "?", "#" or "@": ";jsessionid=<redacted>/b/c.txt"). In a list opened by
//   "(", "[" or "{": the value of a pair (`("password", "S")`, `("token", "=", "S")`) and of a list of
//   names and values (`["user", "bob", "password", "S"]`, names at the even places); in another list
//   (`["token", "password", "key"]` lists names) the element after a secret's name unless it is a name.
//   A naming member or attribute is told by its place: after `"name": "password"`, `name = "password"`
//   or a naming key's (IsNamingKey) other forms, the next member's value (`{"k":"session","v":"S"}`); in
//   markup the tag's "value" attribute (`<input name="password" value="S">`); "key", a secret's name
//   itself, names only before a "value", "v" or "val" member (`{"key": "session", "value": "S"}`;
//   `{"key": "S", "tel": "S"}` holds two pairs). A bare value that a line break cuts ("api_key=SEC"
//   "\nRET") takes the next line's first word along when that word ends its line or looks like a
//   credential; a mark's value ends at the mark, and takes no next line. After an authorization scheme ("Basic", "Bearer", "Digest") the next word, the
//   credential, is masked too, on the next line as well; with no header's name before the scheme, when
//   it looks like a credential ("Bearer 9f8e7d6c5b4a").
// - In prose, for a name that is no ordinary word (kOrdinaryWordNames) and no part of a path
//   ("/etc/passwd"): the next word after `name is` / `was` / `equals`, the first word of the next line
//   after a name that ends its line, a credential-like word after the name ("token 9f8e7d6c5b":
//   kMinCredentialLength or more of letters, digits and "-_./+=~" mixing two kinds), and past a few plain
//   words and a linking word ("the password for admin is ...", "the tokens are ...") any word that is no
//   plain word. Elements named like a secret lose attributes and content ("<token><redacted></token>";
//   "<sid=S>" is a pair).
// - No pairs: Lua's place of a chunk ('[string "pass_check"]:1:'), and a line-initial ordinary word
//   followed by ":" and prose, more than one word or a quoted text of words: a label ("Key: press E to
//   interact", "Session: 3 of 5 complete", "Sign: 'Beware of the dog'"; "Key: 9f8e7d" is a pair).
// - The same pairs are found behind escapes (percent-encoding to any depth, HTML character references,
//   "\u" escapes, full-width forms, zero-width and bidirectional characters inside a name): the text is
//   decoded round by round, each layer searched, each value masked where it stands in the raw text (a
//   dropped character starts no decoded byte, so the mask stays over the value); a text whose rounds
//   would read more than kMaxLogDecodeWork times its length is described instead (DescribeLogText).
// - Compact signed tokens (three base64url parts joined by dots, the first starting "eyJ"), and base64
//   runs that decode to text holding any of the above, whole.
// - Personal data: e-mail addresses ("name@example.org") whole, and phone numbers written in the
//   international form ("+" and 8 to 15 digits, blanks, dashes, dots or parentheses between them).
//   Other digit runs stay: a count, an id or a time cannot be told from a number written without "+",
//   so they are masked only under a name (`phone`, `mobile`, `tel`, `email` are in kSecretWords).
// Masking is idempotent: rounds run until a round changes nothing (a mark can give a rule a new place to
// start), so a masked line masked again stays as it is; a text that still changes after a few rounds is
// described instead.
// Ordinary text stays byte for byte: "level 3 cleared in 42 s", "first pass: 3 loops done",
// "{\"errMsg\":\"getUserInfo:ok\"}", "https://h/p/x.txt", a file path, the client's own lines. A line
// that nothing of the above can start in (the first look at its bytes and words) is copied at once.
//
// Cut. A written line shows at most kMaxShownLogText bytes of the masked message: the cut keeps the
// start (no UTF-8 character and no mark split) and says how long the whole message was, N the count of
// its UTF-8 characters ("... (20971520 characters)"). Masking comes first, so a cut never shows the
// start of a secret ("https://bob:hun...").
//
// Escaping. Control characters are escaped ("\r" as "\\r", ESC as "\\x1b", the C1 controls, the line
// and paragraph separators, the bidirectional controls U+061C, U+200E/F, U+202A-202E and U+2066-2069 and
// the zero-width characters U+200B-200D, U+2060 and U+FEFF as "\\u0085"..., bytes that are not UTF-8 as
// "\\xff"), tabs are kept, and every line break is followed by kLogContinuation, so the entry's further
// lines show as its continuation. Backslashes are not doubled: the text stays readable, and an escape
// cannot make a line of its own.
//
// Pure functions but for the kept written forms (behind a lock), thread-safe.
#include <cstddef>
#include <string>
#include <string_view>

namespace engine {

inline constexpr std::string_view kLogContinuation = "  | ";
inline constexpr const char* kLogMask = "<redacted>";
// Bytes of one message a written line shows.
inline constexpr size_t kMaxShownLogText = 16384;
// Decoding rounds of one text read at most this many times its length in all.
inline constexpr size_t kMaxLogDecodeWork = 16;
// A word after a secret's name with no separator is masked from this length on (when it mixes kinds of
// characters).
inline constexpr size_t kMinCredentialLength = 8;
// Letters of a plain word.
inline constexpr size_t kMaxPlainWord = 24;

// Names. A name is split into words at separators, case changes and letter/digit boundaries
// ("sessionKey" -> session key, "APIKey1" -> api key 1, "pass_Word" -> pass word) and compared in lower
// case; a qualified name ("config.token") by its last part. It names a secret when a run of its words,
// joined, is one of kSecretWords ("pass"+"word" -> password, "card"+"number"; a plural "s" is ignored),
// or when one word ends in one of kSecretEndings ("apikey", "accesstoken"), and that run or word is its
// last word that is no number, or the word before a last word that names the secret's form ("code",
// "data", "hash", ...: "otp_code", "encryptedData"): a compound name is a secret's only when its last
// word is one ("api_key", "sessionKey", "X-Signature"; not "token_count", "keys_in_order",
// "session_length_s", "tokenType", "SecretFunctionName") - unless it names an operation (its first word
// a verb such as "get", "set", "on": "getUserInfo", "SetPass"). To mask more names, add lines to those tables (joined lower-case
// words). Matching errs on the side of hiding (a storage field named "key" is hidden too, in a pair).
inline constexpr std::string_view kSecretWords[] = {
    "key",        "secret",     "token",      "signature", "sign",      "sig",        "password", "passwd",
    "pwd",        "pass",       "passcode",   "passphrase", "pw",       "pin",        "pincode",  "otp",
    "cvv",        "cvc",        "cardnumber", "iv",        "encrypted", "auth",       "authorization",
    "cookie",     "session",    "sessionid",  "sid",       "ticket",    "credential", "cloudid",
    // the upload service's secret key; the host adapter's raw and decoded user information
    "sk",         "rawdata",    "userinfo",
    // personal data that a number alone does not give away
    "phone",      "mobile",     "tel",        "telephone", "email",
};
// A single word ending in one of these names a secret ("apikey", "accesstoken", "jsessionid"). A bare
// "key" ending would take "hotkey" and "monkey" too.
inline constexpr std::string_view kSecretEndings[] = {
    "apikey",   "appkey",   "accesskey", "secretkey", "privatekey", "sessionkey", "authkey", "signkey",
    "secret",   "token",    "password",  "passwd",    "signature",  "cookie",     "ticket",  "credential",
    "sessionid", "sessid",  "oauth",     "passphrase",
};

// Names of secrets that are also ordinary words: such a name, alone, names a secret only in a pair
// (`pass=`, `"key":`, `("ticket", ...)`, and `name:` only where a key stands: first in its line or
// after "{", ",", ";", ":", "&", "?", "(" or "["), never in prose ("first pass: 3 loops done").
inline constexpr std::string_view kOrdinaryWordNames[] = {
    "pass", "sign", "key", "ticket", "tel", "iv", "sk", "session", "phone", "mobile", "cookie",
};

bool IsSecretName(std::string_view name);
// A member that says which field its siblings hold ({"k": "session", "v": ...}): "name", "key", "field",
// "param", "parameter", "k", "n", "label".
bool IsNamingKey(std::string_view key);
// A short word of letters, as a language code, a state or a name of our own is: parts joined by "_" or
// "-", each of letters with at most three digits after them ("F1", "zh-CN", "not_found"), at most
// kMaxPlainWord bytes, and humps that read as words ("iPhone", "SDKResponse" yes; "AbCdEf" no).
bool IsPlainLogWord(std::string_view word);
// What may stand between a name and its value in a list (["token", "=", "S"], ("pin", "is", "S")): "is",
// "was", "are", "were", "equals", "of", or up to 8 characters that are neither letters nor digits.
bool IsValueSeparator(std::string_view element);

// The masking, cut and escaping of a message; a stack text's lines that start with a tab (a traceback's
// frames) are not marked as continuations.
std::string PrintableLogText(std::string_view text);
std::string PrintableLogStack(std::string_view stack);

// The text when it is at most `limit` bytes long; else its first `limit` bytes (a UTF-8 character is not
// split) and "... (N characters)", N the whole text's count of UTF-8 characters.
std::string CutLogText(std::string_view text, size_t limit = kMaxShownLogText);
// The whole text masked, then cut to `limit` bytes (no UTF-8 character and no mark split) with
// "... (N characters)", N the whole text's count of UTF-8 characters.
std::string MaskLogSecrets(std::string_view text, size_t limit = kMaxShownLogText);
// How many messages PrintableLogText and PrintableLogStack have masked (each message once, however many
// sinks write it).
size_t LogMaskingCount();
// "<N bytes, digest D>": what a line shows of a text it must not quote.
std::string DescribeLogText(std::string_view text);
// The 16 hex digits of a 64-bit digest of the text: enough to tell two texts apart in a log.
std::string LogTextDigest(std::string_view text);

}  // namespace engine
