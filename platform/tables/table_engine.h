#pragma once
// The runtime's local table engine, as the kernel uses it: numbered work
// areas, each holding one open table under an alias, one of them current;
// work tables with named, typed fields (C text with a width, N number with
// width and decimals, D date, T date and time, L logical); append, replace,
// a record pointer, one index tag with seek, filtered and structure-only
// copies, tables made from an SQL select over the open tables, and table
// files (dBASE .dbf) opened shared or exclusively.
//
// Every open table is a table of one SQLite database of the engine's own,
// named after its alias, so index, filter and select expressions are SQLite
// expressions over the field names and the aliases ("cdocunro * 2", "select
// a.x as y from a"). That database is private and temporary: its pages stay
// in memory up to a bounded cache (32 MiB) and beyond it go to a file in
// the temporary folder (SQLITE_TMPDIR, TMPDIR, else /var/tmp or /tmp) that
// only this process can open and that has no name once made, so memory
// stays flat whatever the tables hold and nothing is left behind however
// the program ends; a closed table's pages go back to the disk. A table
// file is copied into it when opened; its changes are written back to the
// file (a new file renamed over the old one, so a crash leaves either the
// old or the new file, never a half-written one) when it is flushed or
// closed.
//
// Failures throw RuntimeError with the runtime's error number; nothing here
// shows a message. A store whose file cannot be made, written or read (the
// temporary folder full or missing) raises 1105 naming that folder, from
// whatever call met it. Texts are UTF-8 in memory and code page 1252 in
// files.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/base/date.h"
#include "platform/runtime/runtime_error.h"

struct sqlite3;

namespace quelvo::tables {

// A field value. monostate is null, which no field accepts.
using Cell = std::variant<std::monostate, bool, double, std::string, Date, DateTime>;

struct Field {
  std::string name;  // as given; matched without regard to case
  char type = 'C';   // C N D T L, or a file's other letters (kept as raw text)
  int width = 0;     // C and N; D 8, T 8, L 1
  int decimals = 0;  // N
  bool operator==(const Field&) const = default;
};

class Engine {
 public:
  Engine();
  // Closes everything as closeAll does; what did not reach its file goes to
  // the lost-changes report, since a destructor cannot raise.
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Work areas are numbered from 1; 0 is "no table".
  int current() const { return current_; }
  // Makes a work area current (0: none). It need not hold a table.
  void select(int area);
  // The lowest work area that holds no table.
  int freeArea() const;
  // The work area of an alias (case-blind), 0 when none is open under it.
  int areaOf(std::string_view alias) const;
  // The alias in a work area, "" when it holds none.
  std::string aliasOf(int area) const;

  // The engine's setting for records marked deleted (in table files): true
  // skips them in walks, copies and selects.
  bool skipDeleted() const { return skipDeleted_; }
  void setSkipDeleted(bool on);

  // Makers. Each puts its table into the given work area under the alias;
  // whatever was open in that area, or under that alias elsewhere, is
  // closed first. The new table's pointer is on its first record.
  void create(int area, std::string_view alias, const std::vector<Field>& fields);
  // A table of the rows of a select (SQLite syntax) over the open tables.
  // A column taken straight from a field keeps that field's description;
  // computed columns get one from their values.
  void createFromSelect(int area, std::string_view alias, std::string_view select);
  // The runtime's "select ... into cursor <alias>": the select (SQLite
  // syntax before the clause) makes a table under that alias, in the area
  // that alias holds or else a free one, which becomes current. Returns the
  // area. A statement without the clause raises 10.
  int selectInto(std::string_view statement);
  // The records of the table in fromArea that meet the condition (all when
  // empty), or only its structure, as a new table.
  void copy(int fromArea, int area, std::string_view alias, std::string_view condition, bool structureOnly);
  // Opens a .dbf file. Exclusive: no other open of the file, in this or
  // another process, is allowed while it is open. A missing file raises
  // error 1, a file in use 108, a file that is no table 15.
  void openFile(int area, std::string_view alias, const std::filesystem::path& file, bool exclusive);
  // Writes the table in an area to a new .dbf file (replacing one there),
  // its header's last-update date the day of writing.
  void writeFile(int area, const std::filesystem::path& file);
  // Writes a changed table file back; nothing for a work table.
  void flush(int area);
  // Closes the table in an area (flushing a changed file); an empty area is
  // no error. Raises only when the write-back fails, after closing.
  void close(int area);
  // Closes every table. When a write-back fails the others are still
  // closed (and written back); then raises 1105 naming every file whose
  // changes did not reach it.
  void closeAll();
  // Where the destructor reports changes that did not reach their file;
  // without a report they go to the standard error.
  void onLostChanges(std::function<void(const RuntimeError&)> report);

  // Structure.
  const std::vector<Field>& fields(int area) const;
  // Adds a field; every record gets its empty value.
  void addField(int area, const Field& f);
  // Index of a field (case-blind) from 0, or -1.
  int fieldIndex(int area, std::string_view name) const;

  // Records, in the table's current order (its index tag, else the order
  // of appending).
  int64_t recordCount(int area) const;
  void goTop(int area);
  void skip(int area, int64_t n = 1);
  bool eof(int area) const;
  // Record number (1-based, order of appending) of the current record; the
  // record count plus 1 at end of file.
  int64_t recno(int area) const;
  // A blank record at the end, which becomes the current record.
  void append(int area);
  // Moves to the record of that number, or past the last record for 0; a
  // number that is no record of the table in its current order (a record
  // skipped as deleted included) raises 5.
  void go(int area, int64_t recno);
  // The record numbers in an order: by the expression (ascending or
  // descending, ties in record-number order), or the table's current order
  // when the expression is empty.
  std::vector<int64_t> records(int area, std::string_view expression = {}, bool descending = false);
  // The value of an expression over the fields of the current record: a
  // field's own value when it names a field (alone or after the alias and a
  // point), else what SQLite computes (a number, a text, null). Raises 10
  // for an expression that is not valid, 4 at end of file.
  Cell evaluate(int area, std::string_view expression);
  // A record at the end holding the given values, the i-th in the i-th
  // field (a null or missing value leaves its field empty), which becomes
  // the current record: what append() and a replace() of each value in
  // field order would leave, in one step. A value that replace() would
  // refuse is refused the same way after the record is appended with the
  // values before it; failedField (when given) then names its index, else
  // it is -1.
  void appendRecord(int area, const std::vector<Cell>& values, int* failedField = nullptr);
  // The first count rows appended as appendRecord appends each, in order,
  // several to a step of the store; the last becomes the current record.
  // At a value refused, the rows before it are appended and its own row as
  // appendRecord leaves it, then the error is raised; failedRow names that
  // row (else it is count) and failedField the field.
  void appendRecords(int area, const std::vector<std::vector<Cell>>& rows, size_t count, size_t* failedRow = nullptr,
                     int* failedField = nullptr);
  Cell value(int area, std::string_view field);
  // Stores a value, converted to the field: texts cut to the width, numbers
  // rounded to the decimals (a number that does not fit the width raises
  // 39), a date-time in a D field as its day, a date in a T field as its
  // start; another kind raises 9.
  void replace(int area, std::string_view field, const Cell& v);

  // The index tag: one per table, which is also its order. Building a tag
  // replaces any other. The expression must be valid over the fields.
  void indexOn(int area, std::string_view tag, std::string_view expression, bool descending);
  // The tag's name, "" without one.
  std::string tag(int area) const;
  void deleteTag(int area);
  // Moves to the first record whose key equals the value (a text key when
  // it begins with the value, trailing blanks aside); to end of file and
  // false when none. Without a tag raises 26.
  bool seek(int area, const Cell& key);

  // Groups the changes made while it lives into one step of the store, for
  // speed; they are kept also when an error ends the group early. A store
  // that fails inside the group or at its end may undo all of it: the
  // engine's tables then hold what the store kept (tables made inside the
  // group are closed), and end() raises 1105.
  class Batch {
   public:
    explicit Batch(Engine& e);
    // Ends the group; raises 1105 when the store did not keep its changes.
    void end();
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

   private:
    bool release() noexcept;
    Engine& e_;
    std::string name_;
    bool done_ = false;
  };

 private:
  struct Table;
  Table& table(int area) const;
  void place(int area, std::string_view alias, std::unique_ptr<Table> t);
  void ensureOrder(Table& t) const;
  void loadRecord(Table& t) const;
  void appended(Table& t);
  void appended(Table& t, int64_t rowid);
  void fill(Table& t, const std::vector<Field>& fields);
  // What the engine knows of its tables read again from the store, after
  // the store undid a transaction.
  void resync();

  sqlite3* db_ = nullptr;
  std::map<int, std::unique_ptr<Table>> areas_;
  int current_ = 0;
  bool skipDeleted_ = false;
  int batches_ = 0;
  std::function<void(const RuntimeError&)> lostChanges_;
};

}  // namespace quelvo::tables
