// Parsing, querying and minimal rewriting of ini text after the Windows
// profile functions' rules (see profile.h).
#include "platform/os/profile.h"

#include "platform/os/osutil_p.h"

namespace os {

namespace {

// Keeps ini text as a list of lines, each with its own text, its kind, a folded name for comparing
// and offsets that mark key and value. Parse splits the bytes and ParseLine classifies each line;
// Serialize joins them again. Queries and edits find their place through SectionRange and, for a
// single key, KeyLine. They search afresh on each call, because inserting or erasing shifts line
// numbers. An edit changes the lines concerned and leaves the text of the others alone.
constexpr std::string_view kBlanks = " \t\r\v\f";

bool IsBlank(char c) { return kBlanks.find(c) != std::string_view::npos; }

constexpr std::size_t npos = std::string::npos;

}  // namespace

TProfileText::Line TProfileText::ParseLine(std::string text) {
  Line line;
  line.Text = std::move(text);
  // Offsets are measured in the stored copy, so they remain right when the Line is moved.
  const std::string& t = line.Text;
  std::size_t b = 0, e = t.size();
  while (b < e && IsBlank(t[b])) ++b;
  while (e > b && IsBlank(t[e - 1])) --e;
  if (b == e) return line;  // blank
  // A semicolon starts a comment only as the first non-blank character; later in the line it
  // belongs to the key or value.
  if (t[b] == ';') {
    line.Type = Kind::Comment;
    return line;
  }
  if (t[b] == '[') {
    // The last "]" closes the name, so "[a]b]" is section "a]b", and text after that bracket is
    // ignored.
    std::size_t close = t.rfind(']', e - 1);
    if (close != npos && close > b) {
      std::size_t nb = b + 1, ne = close;
      while (nb < ne && IsBlank(t[nb])) ++nb;
      while (ne > nb && IsBlank(t[ne - 1])) --ne;
      line.Type = Kind::Section;
      line.KeyBegin = nb;
      line.KeyEnd = ne;
      line.Folded = detail::Fold(std::string_view(t).substr(nb, ne - nb));
      return line;
    }
    // An unclosed "[" is read as an ordinary line, as the profile functions do.
  }
  // The first "=" divides the line, so "a=b=c" has key "a" and value "b=c". For "Key = 10" the key
  // spans 0 to 3 and the value 6 to 8, end excluded.
  std::size_t eq = t.find('=', b);
  if (eq != npos && eq < e) {
    std::size_t ke = eq;
    while (ke > b && IsBlank(t[ke - 1])) --ke;
    std::size_t vb = eq + 1;
    while (vb < e && IsBlank(t[vb])) ++vb;
    line.Type = Kind::Entry;
    line.KeyBegin = b;
    line.KeyEnd = ke;
    line.ValueBegin = vb;
    line.ValueEnd = e;
  } else {
    // A line without "=" has a name but no value. KeyLine passes over it, yet it stays in the
    // text.
    line.Type = Kind::Bare;
    line.KeyBegin = b;
    line.KeyEnd = e;
  }
  line.Folded = detail::Fold(std::string_view(t).substr(line.KeyBegin, line.KeyEnd - line.KeyBegin));
  return line;
}

void TProfileText::Parse(std::string_view bytes) {
  lines_.clear();
  std::size_t firstLf = bytes.find('\n');
  // The first line feed decides the ending for the whole text; text without one gets the Windows
  // ending.
  eol_ = (firstLf != npos && (firstLf == 0 || bytes[firstLf - 1] != '\r')) ? "\n" : "\r\n";
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t lf = bytes.find('\n', pos);
    std::size_t end = lf == npos ? bytes.size() : lf;
    std::size_t textEnd = end;
    // Carriage returns at a line's end belong to its line end (stray ones
    // included, so that writing the text back changes nothing).
    while (textEnd > pos && bytes[textEnd - 1] == '\r') --textEnd;
    lines_.push_back(ParseLine(std::string(bytes.substr(pos, textEnd - pos))));
    // Text that ends in a line feed gets no extra empty line, since `pos` then equals the size and
    // the loop stops.
    if (lf == npos) break;
    pos = lf + 1;
  }
}

std::string TProfileText::Serialize() const {
  std::string out;
  std::size_t size = 0;
  for (const Line& l : lines_) size += l.Text.size() + eol_.size();
  out.reserve(size);
  for (const Line& l : lines_) {
    out += l.Text;
    // Each line gets the ending, the last one included, even if the input stopped without one.
    out += eol_;
  }
  return out;
}

bool TProfileText::SectionRange(std::string_view section, std::size_t& first, std::size_t& end) const {
  AnsiString folded = detail::Fold(section);
  std::size_t n = lines_.size();
  std::size_t firstHeader = 0;
  while (firstHeader < n && lines_[firstHeader].Type != Kind::Section) ++firstHeader;
  // An empty name means the lines above the first header. When there are none, the search below
  // looks for a literal "[]" header instead.
  if (folded.empty() && firstHeader > 0) {
    first = 0;
    end = firstHeader;
    return true;
  }
  for (std::size_t i = firstHeader; i < n; ++i) {
    if (lines_[i].Type != Kind::Section || lines_[i].Folded != folded) continue;
    // The range starts after the header and excludes `end`. When a name occurs twice, the first
    // section is used.
    first = i + 1;
    end = first;
    while (end < n && lines_[end].Type != Kind::Section) ++end;
    return true;
  }
  return false;
}

std::size_t TProfileText::KeyLine(std::size_t first, std::size_t end, const AnsiString& foldedKey) const {
  for (std::size_t i = first; i < end; ++i) {
    const Line& l = lines_[i];
    // The first matching entry wins, so later duplicates of a key are hidden. The caller must pass
    // the key already folded.
    if (l.Type == Kind::Entry && l.Folded == foldedKey) return i;
  }
  return npos;
}

bool TProfileText::FindValue(std::string_view section, std::string_view key, std::string& value) const {
  std::size_t first, end;
  if (!SectionRange(section, first, end)) return false;
  std::size_t i = KeyLine(first, end, detail::Fold(key));
  if (i == npos) return false;
  const Line& l = lines_[i];
  // The value is raw: outer blanks are gone, but quotes remain for ProfileValue to strip. On
  // failure `value` keeps its old content.
  value.assign(l.Text, l.ValueBegin, l.ValueEnd - l.ValueBegin);
  return true;
}

std::vector<AnsiString> TProfileText::SectionNames() const {
  std::vector<AnsiString> names;
  // These pointers lead into lines_, which does not change during the loop. They let names that
  // differ in case count as one, listed in the spelling met first.
  std::vector<const AnsiString*> seen;
  for (const Line& l : lines_) {
    if (l.Type != Kind::Section || l.Folded.empty()) continue;
    bool dup = false;
    for (const AnsiString* s : seen) dup = dup || *s == l.Folded;
    if (dup) continue;
    seen.push_back(&l.Folded);
    names.push_back(l.Text.substr(l.KeyBegin, l.KeyEnd - l.KeyBegin));
  }
  return names;
}

std::vector<AnsiString> TProfileText::KeyNames(std::string_view section) const {
  std::vector<AnsiString> names;
  std::size_t first, end;
  // Keys come from the first section of that name, the same one FindValue reads.
  if (!SectionRange(section, first, end)) return names;
  std::vector<const AnsiString*> seen;
  for (std::size_t i = first; i < end; ++i) {
    const Line& l = lines_[i];
    if (l.Type != Kind::Entry) continue;
    bool dup = false;
    for (const AnsiString* s : seen) dup = dup || *s == l.Folded;
    if (dup) continue;
    seen.push_back(&l.Folded);
    names.push_back(l.Text.substr(l.KeyBegin, l.KeyEnd - l.KeyBegin));
  }
  return names;
}

bool TProfileText::SetValue(std::string_view section, std::string_view key, std::string_view value) {
  std::string entry;
  std::size_t first, end;
  if (SectionRange(section, first, end)) {
    std::size_t i = KeyLine(first, end, detail::Fold(key));
    if (i != npos) {
      Line& l = lines_[i];
      // The key keeps its spelling from the file, while blanks around it and the "=" go: "Key = 1"
      // set to 2 becomes "Key=2".
      entry = l.Text.substr(l.KeyBegin, l.KeyEnd - l.KeyBegin);
      entry += '=';
      entry += value;
      // False tells the caller that nothing changed. The whole line is compared, so setting "Key =
      // 1" to 1 still counts as a change.
      if (entry == l.Text) return false;
      l = ParseLine(std::move(entry));
      return true;
    }
    // After the section's last non-blank line, so blank separators stay below.
    std::size_t at = end;
    while (at > first && lines_[at - 1].Type == Kind::Blank) --at;
    entry.assign(key);
    entry += '=';
    entry += value;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), ParseLine(std::move(entry)));
    return true;
  }
  entry.assign(key);
  entry += '=';
  entry += value;
  if (section.empty()) {
    // Entries without a section must stand above every header, or they would belong to one.
    lines_.insert(lines_.begin(), ParseLine(std::move(entry)));
    return true;
  }
  std::string header = "[";
  header += section;
  header += ']';
  // A new section goes at the end, header first, so its entry cannot fall into an existing
  // section.
  lines_.push_back(ParseLine(std::move(header)));
  lines_.push_back(ParseLine(std::move(entry)));
  return true;
}

bool TProfileText::DeleteKey(std::string_view section, std::string_view key) {
  std::size_t first, end;
  if (!SectionRange(section, first, end)) return false;
  std::size_t i = KeyLine(first, end, detail::Fold(key));
  if (i == npos) return false;
  // The entry removed is the one FindValue would have returned.
  lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i));
  return true;
}

bool TProfileText::EraseSection(std::string_view section) {
  bool changed = false;
  std::size_t first, end;
  // The loop repeats until no section of that name is left, so duplicates go too.
  while (SectionRange(section, first, end)) {
    std::size_t from = first > 0 && lines_[first - 1].Type == Kind::Section ? first - 1 : first;
    if (from == end) break;  // an empty nameless part: nothing left to erase
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(from), lines_.begin() + static_cast<std::ptrdiff_t>(end));
    changed = true;
  }
  return changed;
}

AnsiString TProfileText::ProfileValue(std::string_view raw, int bufferSize) {
  // One matching pair of quotes is removed. The length test keeps a lone quote from being taken
  // for both ends.
  if (raw.size() >= 2 && (raw.front() == '"' || raw.front() == '\'') && raw.back() == raw.front())
    raw = raw.substr(1, raw.size() - 2);
  std::size_t nul = raw.find('\0');
  if (nul != npos) raw = raw.substr(0, nul);
  // One place is set aside for the terminating null, so a size of 256 allows 255 characters; zero
  // or a negative size gives "".
  std::size_t limit = bufferSize > 0 ? static_cast<std::size_t>(bufferSize - 1) : 0;
  if (raw.size() > limit) raw = raw.substr(0, limit);
  return AnsiString(raw);
}

}  // namespace os
