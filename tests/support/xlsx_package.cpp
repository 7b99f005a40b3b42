#include "tests/support/xlsx_package.h"

#include <zip.h>

#include <cstring>
#include <memory>
#include <stdexcept>

namespace quelvo::testing {

namespace {

constexpr char kMain[] = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr char kRel[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// A part for libzip to pull: its opening text, its pieces, its closing text.
struct Pull {
  std::string head;
  PartPieces pieces;
  std::string tail;
  std::string buf;
  size_t pos = 0;
  int stage = 0;  // 0 head, 1 pieces, 2 tail, 3 done

  bool refill() {
    buf.clear();
    pos = 0;
    while (buf.empty() && stage < 3) {
      if (stage == 0) {
        buf = head;
        stage = 1;
      } else if (stage == 1) {
        if (!pieces || !pieces(buf)) stage = 2;
      } else {
        buf = tail;
        stage = 3;
      }
    }
    return !buf.empty();
  }

  static zip_int64_t callback(void* self, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto* p = static_cast<Pull*>(self);
    switch (cmd) {
      case ZIP_SOURCE_OPEN:
        return 0;
      case ZIP_SOURCE_READ: {
        zip_uint64_t n = 0;
        auto* out = static_cast<char*>(data);
        while (n < len) {
          if (p->pos == p->buf.size() && !p->refill()) break;
          const size_t k = std::min<size_t>(len - n, p->buf.size() - p->pos);
          std::memcpy(out + n, p->buf.data() + p->pos, k);
          p->pos += k;
          n += k;
        }
        return static_cast<zip_int64_t>(n);
      }
      case ZIP_SOURCE_CLOSE:
        return 0;
      case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        return sizeof(zip_stat_t);
      }
      case ZIP_SOURCE_ERROR:
        return 2 * sizeof(int);
      case ZIP_SOURCE_FREE:
        delete p;
        return 0;
      case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SUPPORTS, -1);
      default:
        return -1;
    }
  }
};

void add(zip_t* z, const char* name, std::string head, PartPieces pieces, std::string tail) {
  auto* p = new Pull;
  p->head = std::move(head);
  p->pieces = std::move(pieces);
  p->tail = std::move(tail);
  zip_source_t* src = zip_source_function(z, &Pull::callback, p);
  if (!src) {
    delete p;
    throw std::runtime_error(zip_strerror(z));
  }
  const zip_int64_t i = zip_file_add(z, name, src, ZIP_FL_OVERWRITE);
  if (i < 0) {
    zip_source_free(src);
    throw std::runtime_error(zip_strerror(z));
  }
  zip_set_file_compression(z, static_cast<zip_uint64_t>(i), ZIP_CM_DEFLATE, 6);
}

void addText(zip_t* z, const char* name, std::string text) { add(z, name, std::move(text), {}, ""); }

std::string escaped(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else
      out += c;
  }
  return out;
}

}  // namespace

PartPieces wholeText(std::string text) {
  auto given = std::make_shared<bool>(false);
  return [text = std::move(text), given](std::string& out) {
    if (*given) return false;
    *given = true;
    out += text;
    return true;
  };
}

PartPieces joined(std::vector<PartPieces> parts) {
  auto at = std::make_shared<size_t>(0);
  return [parts = std::move(parts), at](std::string& out) {
    for (; *at < parts.size(); ++*at)
      if (parts[*at](out)) return true;
    return false;
  };
}

PartPieces eachRow(long first, long last, std::function<std::string(long)> row) {
  auto next = std::make_shared<long>(first);
  return [next, last, row = std::move(row)](std::string& out) {
    if (*next > last) return false;
    const size_t start = out.size();
    while (*next <= last && out.size() - start < (1u << 20)) out += row((*next)++);
    return true;
  };
}

std::string sharedItem(std::string_view text) { return "<si><t xml:space=\"preserve\">" + escaped(text) + "</t></si>"; }

void writeXlsx(const std::filesystem::path& path, PartPieces rows, PartPieces items) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  int code = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!z) throw std::runtime_error("zip_open failed: " + std::to_string(code));
  try {
    const bool shared = static_cast<bool>(items);
    addText(
        z, "[Content_Types].xml",
        std::string(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
            "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
            "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
            "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
            "<Override PartName=\"/xl/workbook.xml\" "
            "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
            "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
            "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>") +
            (shared ? "<Override PartName=\"/xl/sharedStrings.xml\" "
                      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>"
                    : "") +
            "</Types>");
    addText(z, "_rels/.rels",
            std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                        "<Relationship Id=\"rId1\" Type=\"") +
                kRel + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");
    addText(z, "xl/workbook.xml",
            std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook xmlns=\"") + kMain + "\" xmlns:r=\"" +
                kRel + "\"><sheets><sheet name=\"Hoja1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
    addText(z, "xl/_rels/workbook.xml.rels",
            std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                        "<Relationship Id=\"rId1\" Type=\"") +
                kRel + "/worksheet\" Target=\"worksheets/sheet1.xml\"/>" +
                (shared ? std::string("<Relationship Id=\"rId2\" Type=\"") + kRel +
                              "/sharedStrings\" Target=\"sharedStrings.xml\"/>"
                        : "") +
                "</Relationships>");
    add(z, "xl/worksheets/sheet1.xml",
        std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"") + kMain + "\"><sheetData>",
        std::move(rows), "</sheetData></worksheet>");
    if (shared)
      add(z, "xl/sharedStrings.xml",
          std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst xmlns=\"") + kMain + "\">", std::move(items),
          "</sst>");
  } catch (...) {
    zip_discard(z);
    throw;
  }
  if (zip_close(z) != 0) {
    const std::string why = zip_strerror(z);
    zip_discard(z);
    throw std::runtime_error(why);
  }
}

void writeXlsx(const std::filesystem::path& path, const std::string& rows, const std::vector<std::string>& shared) {
  std::string items;
  for (const auto& s : shared) items += sharedItem(s);
  writeXlsx(path, wholeText(rows), shared.empty() ? PartPieces() : wholeText(std::move(items)));
}

}  // namespace quelvo::testing
