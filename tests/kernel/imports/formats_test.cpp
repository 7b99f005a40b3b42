#include <gtest/gtest.h>

#include "data003/array.h"
#include "kernel/imports/formats.h"
#include "sandbox.h"

using namespace quelvo;
using namespace quelvo::testing;

namespace {

struct Format {
  Sandbox s;
  std::shared_ptr<array> keys, fields;
  explicit Format(const std::string& name) : s(name) {
    keys = std::make_shared<array>(s.ctx->settings, 5, 2);
    fields = std::make_shared<array>(s.ctx->settings, 5, 6);
  }
  void files(const std::string& csv, const std::string& txt) {
    put(s.dir / "f" / "fmt" / "PRUEBA.CSV", csv);
    put(s.dir / "f" / "fmt" / "PRUEBA.TXT", txt);
  }
  int read() { return xestruct(*s.ctx, "f:\\fmt\\prueba", *keys, *fields); }
  std::vector<Value> field(int row) {
    std::vector<Value> out;
    for (int c = 1; c <= 6; ++c) out.push_back(fields->get(row, c));
    return out;
  }
};

}  // namespace

TEST(Formats, ReadsKeysAndFieldsAndGivesEachFieldItsProduct) {
  Format f("main");
  f.files("A1;Harina\r\nB2;Azucar;fina\r\n\r\nC3;despues del vacio\r\n",
          "\"A1\",10,20,\"x\",\"Texto largo\"\r\n"
          "\"**\",1,2,3,\"saltada\"\r\n"
          "\"A1B\",-1.5,'y',[z],\"con, coma\"\r\n"
          "\"B2\",\"**\",3,\"**\",\"\"\r\n"
          "\"Q\",.5,7,8,\"sin clave\"\n"
          "   \n"
          "\"D\",1,2,3,\"despues del vacio\"\n");
  f.fields->set(4, 2, Value("antes"));
  f.fields->set(4, 4, Value("antes4"));
  ASSERT_EQ(f.read(), 1);
  EXPECT_EQ(f.keys->get(1, 1), Value("A1"));
  EXPECT_EQ(f.keys->get(1, 2), Value("Harina"));
  EXPECT_EQ(f.keys->get(2, 2), Value("Azucar;fina")) << "product cut at a later ';'";
  EXPECT_EQ(f.keys->get(3, 1), Value(0)) << "key terminator";
  EXPECT_EQ(f.field(1), (std::vector<Value>{"A1", 10, 20, "x", "Texto largo", "Harina"}));
  EXPECT_EQ(f.field(2), (std::vector<Value>{"A1B", -1.5, "y", "z", "con, coma", "Harina"}))
      << "a value that begins with the key not matched, or the '**' line kept";
  EXPECT_EQ(f.field(3), (std::vector<Value>{"B2", false, 3, false, "", "Azucar;fina"})) << "a '**' value stored";
  EXPECT_EQ(f.field(4), (std::vector<Value>{"Q", 0.5, 7, 8, "sin clave", false}))
      << "a row without a key given a product, or cells of the caller's not overwritten";
  EXPECT_EQ(f.fields->get(5, 1), Value(0)) << "field terminator";
  EXPECT_TRUE(f.s.screen.shown.empty());
}

TEST(Formats, LaterMatchingKeyWins) {
  Format f("later");
  f.files("A;Primero\nA1;Segundo\n", "\"A1x\",1,2,3,\"t\"\n\"A2\",1,2,3,\"t\"\n");
  ASSERT_EQ(f.read(), 1);
  EXPECT_EQ(f.fields->get(1, 6), Value("Segundo"));
  EXPECT_EQ(f.fields->get(2, 6), Value("Primero"));
  EXPECT_EQ(f.keys->get(3, 1), Value(0));
  EXPECT_EQ(f.fields->get(3, 1), Value(0));
}

TEST(Formats, EdgesOfTheFiles) {
  struct Case {
    std::string csv, txt;
    int keyRows, fieldRows;
    const char* fault;
  } cases[] = {
      {"A1;Harina\n", "\n\"A1\",1,2,3,\"t\"\n", 1, 0, "a field file whose first line is empty gave rows"},
      {"\nA1;Harina\n", "\"A1\",1,2,3,\"t\"\n", 0, 1, "a key file whose first line is empty gave rows"},
      {"A1\n", "\"A1\",1,2\n", 1, 1, "a key line without ';' or a short field line lost"},
      {std::string(), std::string(), 0, 0, ""},  // filled below: more than 99 keys, more than 999 fields
      {"A1;x\n", std::string(1500, 'x') + "\n", 1, 2, "a line over 1000 characters not read as two"},
  };
  for (int k = 1; k <= 120; ++k) cases[3].csv += "K" + std::to_string(k) + ";p\n";
  for (int k = 1; k <= 1005; ++k) cases[3].txt += "\"F\"," + std::to_string(k) + ",2,3,\"t\"\n";
  cases[3].keyRows = 99;
  cases[3].fieldRows = 999;
  cases[3].fault = "reading went past line 99 of the keys or 999 of the fields";
  for (const auto& c : cases) {
    Format f("edges");
    f.files(c.csv, c.txt);
    ASSERT_EQ(f.read(), 1) << c.fault;
    EXPECT_EQ(f.keys->get(c.keyRows + 1, 1), Value(0)) << c.fault;
    EXPECT_EQ(f.fields->get(c.fieldRows + 1, 1), Value(0)) << c.fault;
    if (c.keyRows > 0) {
      EXPECT_NE(f.keys->get(c.keyRows, 1), Value(0)) << c.fault;
    }
    if (c.fieldRows > 0) {
      EXPECT_NE(f.fields->get(c.fieldRows, 1), Value(0)) << c.fault;
    }
  }
}

TEST(Formats, ShortLinesKeepWhatTheyHave) {
  Format f("short");
  f.files("A1\n", "\"A1\",1,2\n");
  ASSERT_EQ(f.read(), 1);
  EXPECT_EQ(f.keys->get(1, 2), Value(""));
  EXPECT_EQ(f.field(1), (std::vector<Value>{"A1", 1, 2, false, "", ""}));
}

TEST(Formats, MissingUnreadableOrEmptyFilesStoreNothing) {
  struct Case {
    bool csv, txt;
    std::string csvText, txtText;
    const char* kind;
    const char* text;
  } cases[] = {
      {true, false, "A;b\n", "", "box", "No se encontró TXT"},
      {false, true, "", "\"A\",1,2,3,\"t\"\n", "box", "No se encontró CSV"},
      {false, false, "", "", "box", "No se encontró TXT"},
      {true, true, "", "\"A\",1,2,3,\"t\"\n", "line", "El archivo está\u00a0vacío"},
      {true, true, "A;b\n", "", "line", "El archivo está\u00a0vacío"},
  };
  for (const auto& c : cases) {
    Format f("missing");
    if (c.csv) put(f.s.dir / "f" / "fmt" / "prueba.csv", c.csvText);
    if (c.txt) put(f.s.dir / "f" / "fmt" / "prueba.txt", c.txtText);
    EXPECT_EQ(f.read(), 0) << c.text;
    ASSERT_EQ(f.s.screen.shown.size(), 1u) << c.text;
    EXPECT_EQ(f.s.screen.shown[0].kind, c.kind);
    EXPECT_EQ(f.s.screen.shown[0].text, c.text);
    EXPECT_EQ(f.keys->get(1, 1), Value(false)) << c.text << ": keys stored";
    EXPECT_EQ(f.fields->get(1, 1), Value(false)) << c.text << ": fields stored";
  }
  // A key "file" that is a folder cannot be read.
  Format f("unreadable");
  put(f.s.dir / "f" / "fmt" / "prueba.txt", "\"A\",1,2,3,\"t\"\n");
  fs::create_directories(f.s.dir / "f" / "fmt" / "prueba.csv");
  EXPECT_EQ(f.read(), 0);
  EXPECT_EQ(f.s.screen.texts("line"), (std::vector<std::string>{"No se encontró archivo de formato"}));
}
