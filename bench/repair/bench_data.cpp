#include "bench/repair/bench_data.h"

#include <fstream>
#include <regex>
#include <sstream>

namespace quelvo::bench {
namespace {

constexpr int kLinesPerDoc = 100;

std::string tipOf(int doc) { return doc % 10 == 0 ? "NC" : "FC"; }
int supplierOf(int doc) { return 100 + doc % 20; }

// Flushes a multi-row insert every few hundred rows.
class Inserter {
 public:
  Inserter(const testing::TestDatabase& db, std::string head) : db_(db), head_(std::move(head)) {}
  ~Inserter() { flush(); }
  void row(const std::string& values) {
    sql_ += (n_ ? ", (" : head_ + " VALUES (") + values + ")";
    if (++n_ == 500) flush();
  }
  void flush() {
    if (n_) db_.runScript(sql_);
    sql_.clear();
    n_ = 0;
  }

 private:
  const testing::TestDatabase& db_;
  std::string head_, sql_;
  int n_ = 0;
};

}  // namespace

void loadRepairData(const testing::TestDatabase& db, int lines) {
  db.runScript(R"(
INSERT INTO MONEDA VALUES (1);
INSERT INTO MONEDA VALUES (2);
INSERT INTO COTIZA VALUES (2, '2024-02-28', 39.5, 0, 0);
INSERT INTO COTIZA VALUES (2, '2024-03-01', 40, 0, 0);
INSERT INTO COTIZA VALUES (2, '2024-03-15', 40.25, 0, 0);
INSERT INTO SUBFAM VALUES (1, 1, 'S', 'S', 'S', 'N', 'N', 'N', '  ');
INSERT INTO SUBFAM VALUES (1, 2, 'N', 'S', 'S', 'N', 'N', 'N', '  ');
INSERT INTO SUBFAM VALUES (1, 3, 'S', 'S', 'S', 'N', 'N', 'N', 'CJ');
INSERT INTO SUBFAM VALUES (1, 4, 'S', 'S', 'S', 'N', 'N', 'S', '  ');
INSERT INTO PRODUC VALUES (500, 1, 1, 0, 0, '0001-01-01', 0, 0, 0, 0);
INSERT INTO PRODUC VALUES (2001, 1, 2, 12, 500, '0001-01-01', 0, 0, 0, 0);
INSERT INTO PRODUC VALUES (3001, 1, 3, 0, 0, '0001-01-01', 0, 0, 0, 0);
INSERT INTO PRODUC VALUES (4001, 1, 4, 0, 0, '0001-01-01', 0, 0, 0, 0);
INSERT INTO PALLETS VALUES (12, 2)
)");
  {
    Inserter p(db, "INSERT INTO PRODUC");
    for (int i = 0; i < 7; ++i) p.row(std::to_string(1001 + i) + ", 1, 1, 0, 0, '0001-01-01', 0, 0, 0, 0");
  }
  const int docs = (lines + kLinesPerDoc - 1) / kLinesPerDoc;
  Inserter head(db, "INSERT INTO CDOCUM");
  Inserter line(db, "INSERT INTO CDOCUL");
  Inserter lot(db, "INSERT INTO STKLOT");
  Inserter lote(db, "INSERT INTO LOTES");
  for (int d = 1; d <= docs; ++d) {
    const std::string key = "'" + tipOf(d) + "', " + std::to_string(d) + ", " + std::to_string(supplierOf(d));
    const bool dtos = d % 3 == 0;
    head.row(key + (dtos ? ", 2, 3" : ", 0, 0") + ", " + (d % 4 == 0 ? "2" : "1") + ", 'N', ' ', 0, '0001-01-01'");
    lote.row("4001, 'L-" + std::to_string(d) + "', 0, 0, 0, 0");
    for (int k = 1; k <= kLinesPerDoc && (d - 1) * kLinesPerDoc + k <= lines; ++k) {
      const int kind = k % 10;
      // Containers come at no price: their lines move the supplier's container account.
      const int prod = kind < 7 ? 1001 + kind : kind == 7 ? 2001 : kind == 8 ? 3001 : 4001;
      const std::string date = "'2024-03-" + std::string(d % 28 + 1 < 10 ? "0" : "") + std::to_string(d % 28 + 1) + "'";
      std::ostringstream v;
      v << key << ", " << k << ", " << (k % 5 == 0 ? 5 : 0) << ", " << (k % 4 == 0 ? 10 : 0) << ", " << (k % 9 + 1)
        << ", " << (kind == 8 ? "0" : std::to_string(10 + k % 13) + ".25") << ", " << (kind == 7 ? 1 : 0) << ", 1, "
        << date << ", " << prod;
      line.row(v.str());
      if (prod == 4001)
        lot.row("'COM', " + key + ", " + std::to_string(k) + ", 2, 'L-" + std::to_string(d) + "', 12, -1, " +
                std::to_string(k % 9 + 1) + ", 1, 4001, '0001-01-01'");
    }
  }
}

void reloadRepairData(const testing::TestDatabase& db, const std::filesystem::path& schema, int lines) {
  std::ifstream in(schema);
  std::stringstream text;
  text << in.rdbuf();
  const std::string sql = text.str();
  static const std::regex table(R"(CREATE TABLE (\w+))");
  std::string drops;
  for (auto it = std::sregex_iterator(sql.begin(), sql.end(), table); it != std::sregex_iterator(); ++it)
    drops += "DROP TABLE " + (*it)[1].str() + ";";
  db.runScript(drops);
  db.runScriptFile(schema);
  loadRepairData(db, lines);
}

void writeRepairList(const std::filesystem::path& file, int lines) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  out << "cdocutip\tcdocunro\tproveedor\tlinea\r\n";
  for (int i = 0; i < lines; ++i) {
    const int d = i / kLinesPerDoc + 1, k = i % kLinesPerDoc + 1;
    out << tipOf(d) << '\t' << d << '\t' << supplierOf(d) << '\t' << k << "\r\n";
  }
}

}  // namespace quelvo::bench
