#include "kernel/text/xmltext.h"

#include <algorithm>
#include <vector>

namespace quelvo {

namespace {
constexpr size_t npos = std::string_view::npos;

// An empty pattern is never found, so no search can stand still.
size_t findFrom(std::string_view text, std::string_view pat, size_t from) {
  if (pat.empty() || from > text.size()) return npos;
  return text.find(pat, from);
}

// Position of the n-th occurrence (from 1) of pat, or npos.
size_t nth(std::string_view text, std::string_view pat, int n) {
  if (n < 1) return npos;
  size_t p = findFrom(text, pat, 0);
  for (int i = 1; i < n && p != npos; ++i) p = findFrom(text, pat, p + 1);
  return p;
}

size_t countOf(std::string_view text, std::string_view pat) {
  size_t c = 0;
  for (size_t p = findFrom(text, pat, 0); p != npos; p = findFrom(text, pat, p + 1)) ++c;
  return c;
}

// Last occurrence of pat that ends no later than limit, or npos.
size_t lastEndingBy(std::string_view text, std::string_view pat, size_t limit) {
  if (pat.empty() || limit < pat.size()) return npos;
  return text.substr(0, limit).rfind(pat);
}

// Every occurrence of pat, in order.
std::vector<size_t> allOf(std::string_view text, std::string_view pat) {
  std::vector<size_t> out;
  for (size_t p = findFrom(text, pat, 0); p != npos; p = findFrom(text, pat, p + 1)) out.push_back(p);
  return out;
}

struct Tags {
  std::string attr, bare, end;
  explicit Tags(std::string_view n)
      : attr("<" + std::string(n) + " "), bare("<" + std::string(n) + ">"), end("</" + std::string(n) + ">") {}
};

// Counts the occurrences of pat lying wholly inside [from, limit), picking up
// where the previous call stopped, so that growing the limit costs only the
// new part.
struct RangeCounter {
  std::string_view text, pat;
  size_t next, count = 0;
  RangeCounter(std::string_view t, std::string_view p, size_t from) : text(t), pat(p), next(from) {}
  size_t upTo(size_t limit) {
    for (;;) {
      size_t p = findFrom(text, pat, next);
      if (p == npos || p + pat.size() > limit) return count;
      ++count;
      next = p + 1;
    }
  }
};

std::string replaceAll(std::string_view text, std::string_view from, std::string_view to) {
  if (from.empty()) return std::string(text);
  std::string out;
  size_t i = 0;
  for (size_t p = text.find(from); p != npos; p = text.find(from, i)) {
    out.append(text.substr(i, p - i));
    out.append(to);
    i = p + from.size();
  }
  out.append(text.substr(i));
  return out;
}
}  // namespace

std::string gettoken(std::string_view text, std::string_view tag, int n) {
  const Tags t(tag);
  size_t start = nth(text, t.attr, n);
  if (start == npos) start = nth(text, t.bare, n);
  if (start == npos) return "";
  size_t close = findFrom(text, t.end, start);
  if (close == npos) return "";
  size_t stop = close + t.end.size();
  RangeCounter attrs(text, t.attr, start), bares(text, t.bare, start);
  size_t k = 1;
  while (attrs.upTo(stop) >= k + 1 || bares.upTo(stop) >= k + 1) {
    close = findFrom(text, t.end, stop);
    // End tags ran out before the nesting balanced: there is no whole element.
    if (close == npos) return "";
    stop = close + t.end.size();
    ++k;
  }
  return std::string(text.substr(start, stop - start));
}

std::string getValue(std::string_view element) {
  const size_t lastClose = element.rfind("</");
  if (lastClose == npos) return "";
  const size_t gt = element.find('>', lastClose + 2);
  if (gt == npos) return "";
  const std::string open = "<" + std::string(element.substr(lastClose + 2, gt - lastClose - 2));
  const size_t p = element.substr(0, lastClose).find(open);
  if (p == npos) return "";
  const size_t from = p + open.size() + 1;
  if (from > lastClose) return "";
  return std::string(element.substr(from, lastClose - from));
}

std::string getOutToken(std::string_view text, std::string_view key, int n) {
  const size_t k = findFrom(text, key, 0);
  if (k == npos || n < 1) return "";
  size_t c = findFrom(text, "</", k);
  for (int i = 1; i < n && c != npos; ++i) c = findFrom(text, "</", c + 1);
  if (c == npos) return "";
  const size_t gt = text.find('>', c + 2);
  if (gt == npos) return "";
  const std::string open = "<" + std::string(text.substr(c + 2, gt - c - 2));
  const size_t start = lastEndingBy(text, open, k);
  if (start == npos) return "";
  return std::string(text.substr(start, gt + 1 - start));
}

std::string getInToken(std::string_view text, std::string_view key) {
  const size_t k = findFrom(text, key, 0);
  if (k == npos) return "";
  const size_t from = k + key.size();
  const size_t q1 = text.find('"', from);
  if (q1 == npos) return "";
  const size_t q2 = text.find('"', q1 + 1);
  if (q2 == npos) return "";
  std::string_view v = text.substr(from, q2 + 1 - from);
  while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
  while (!v.empty() && v.back() == ' ') v.remove_suffix(1);
  if (!v.empty() && v.front() == '"') v.remove_prefix(1);
  if (!v.empty() && v.back() == '"') v.remove_suffix(1);
  return std::string(v);
}

std::string getNextToken(std::string_view text, std::string_view key, int n, std::string_view tag) {
  const size_t k = nth(text, key, n);
  if (k == npos) return "";
  const Tags t(tag);
  const size_t start = lastEndingBy(text, "<" + std::string(tag), k);
  if (start == npos) return "";
  const size_t close = findFrom(text, t.end, k);
  if (close == npos) return "";
  return std::string(text.substr(start, close + t.end.size() - start));
}

int getDepth(std::string_view text, std::string_view tag) {
  const Tags t(tag);
  return 1 + static_cast<int>(std::max(countOf(text, t.attr), countOf(text, t.bare)));
}

std::string getEnvToken(std::string_view text, std::string_view key, std::string_view tag, int level) {
  const size_t k = findFrom(text, key, 0);
  if (k == npos || level < 1) return "";
  const Tags t(tag);
  const std::vector<size_t> starts = allOf(text, t.attr), ends = allOf(text, t.end);

  // Backwards from the key: tags that end no later than its first character,
  // nearest first.
  std::vector<size_t> bs, be;
  for (auto it = starts.rbegin(); it != starts.rend(); ++it)
    if (*it + t.attr.size() <= k) bs.push_back(*it);
  for (auto it = ends.rbegin(); it != ends.rend(); ++it)
    if (*it + t.end.size() <= k) be.push_back(*it);
  size_t si = 0, ei = 0;
  int count = 0;
  size_t from = npos;
  while (si < bs.size()) {
    if (ei < be.size() && be[ei] > bs[si]) {
      ++si;
      ++ei;
      continue;
    }
    if (++count == level) {
      from = bs[si];
      break;
    }
    ++si;
  }
  if (from == npos) return "";

  // Forwards from the key's first character.
  std::vector<size_t> fs, fe;
  for (size_t p : starts)
    if (p >= k) fs.push_back(p);
  for (size_t p : ends)
    if (p >= k) fe.push_back(p);
  si = ei = 0;
  count = 0;
  size_t to = npos;
  while (ei < fe.size()) {
    if (si < fs.size() && fs[si] < fe[ei]) {
      ++si;
      ++ei;
      continue;
    }
    if (++count == level) {
      to = fe[ei];
      break;
    }
    ++ei;
  }
  if (to == npos || to < from) return "";
  return std::string(text.substr(from, to + t.end.size() - from));
}

std::string xCleanNS(std::string_view xml, std::string_view localName) {
  std::string s(xml);
  const std::string pat = ":" + std::string(localName) + ">";
  size_t from = 0;
  // Each replacement shortens the text, so the loop ends; an occurrence with
  // no "<" before it cannot be a tag and is stepped over.
  for (size_t c = s.find(pat, from); c != npos; c = s.find(pat, from)) {
    const size_t lt = c == 0 ? npos : s.rfind('<', c - 1);
    if (lt == npos) {
      from = c + 1;
      continue;
    }
    const bool endTag = lt + 1 < s.size() && s[lt + 1] == '/';
    s.replace(lt, c + 1 - lt, endTag ? "</" : "<");
    from = lt;
  }
  return s;
}

std::string xCleanPrefixes(std::string_view xml) {
  std::string s(xml);
  static constexpr std::string_view decl = " xmlns:";
  for (size_t x = s.find(decl); x != npos; x = s.find(decl)) {
    const size_t eq = s.find('=', x + decl.size());
    if (eq == npos) break;
    const std::string prefix = s.substr(x + decl.size(), eq - x - decl.size());
    s = replaceAll(s, "<" + prefix + ":", "<");
    s = replaceAll(s, "</" + prefix + ":", "</");
    const std::string named = std::string(decl) + prefix;
    const size_t d = s.find(named);
    // The replacements above never lengthen the text and this one shortens
    // it; when the declaration was eaten by them, stop rather than spin.
    if (d == npos) break;
    s.replace(d, named.size(), " ");
  }
  return s;
}

std::string xCleanTags(std::string_view xml) {
  std::string out;
  size_t nextLt = npos;
  for (size_t i = 0; i < xml.size(); ++i) {
    if (xml[i] != '>') continue;
    if (nextLt == npos || nextLt <= i) nextLt = xml.find('<', i + 1);
    if (nextLt == npos) break;
    if (nextLt > i + 1) {
      out.append(xml.substr(i + 1, nextLt - i - 1));
      out.push_back(' ');
    }
  }
  return out;
}

}  // namespace quelvo
