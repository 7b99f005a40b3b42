#!/usr/bin/env python3
"""Makes the XML-bound classes and their metadata table from one class table.

    gen_sdtclasses.py TABLE OUTDIR BASENAME SETNAME

writes OUTDIR/BASENAME.h, OUTDIR/BASENAME.cpp and OUTDIR/_sdtdata.tsv (or
BASENAME_sdtdata.tsv when BASENAME is not "sdtclasses"). Fails with a message
naming the table line when the table is inconsistent.
"""
import re
import sys
import uuid

# Fixed, so that a class keeps its identifier from build to build.
ID_NAMESPACE = uuid.UUID("6f1c2d4e-8a37-4b5e-9c0d-2e7f31a4b8c6")

CPP_KEYWORDS = set("""alignas alignof and and_eq asm auto bitand bitor bool break case catch
char char8_t char16_t char32_t class compl concept const consteval constexpr constinit
const_cast continue co_await co_return co_yield decltype default delete do double
dynamic_cast else enum explicit export extern false float for friend goto if inline int
long mutable namespace new noexcept not not_eq nullptr operator or or_eq private protected
public register reinterpret_cast requires return short signed sizeof static static_assert
static_cast struct switch template this thread_local throw true try typedef typeid typename
union unsigned using virtual void volatile wchar_t while xor xor_eq""".split())
# Names the base class already uses.
BASE_NAMES = {"_xmlname", "_xmlnspace", "_sdtid", "_tbl", "_lastrec", "Clear", "toXml",
              "toString", "FromXml", "FromNode", "clone", "CopyTo", "New", "esNulo",
              "className", "memberDefs", "classSet", "member", "Init", "context"}

SCALAR_KINDS = {"t": "Text", "n": "Number", "d": "Date", "dt": "DateTime", "l": "Logical"}
CPP_TYPES = {"t": "std::string", "n": "double", "d": "Date", "dt": "DateTime", "l": "bool"}
XML_NAME = re.compile(r"^[A-Za-z_][A-Za-z0-9_.\-]*$")


class TableError(Exception):
    pass


class Member:
    def __init__(self, name, kind, cls=None, element="", item="", zero=False, line=0):
        self.name, self.kind, self.cls = name, kind, cls
        self.element, self.item, self.zero, self.line = element, item, zero, line

    def copy(self):
        return Member(self.name, self.kind, self.cls, self.element, self.item, self.zero, self.line)


class Klass:
    def __init__(self, name, element, ns, sid, like, gen2, line):
        self.name, self.element, self.ns, self.sid = name, element, ns, sid
        self.like, self.gen2, self.line = like, gen2, line
        self.norows = False
        self.own = []      # member lines as written, in order
        self.drops = []
        self.members = None


def fail(line, msg):
    raise TableError(f"line {line}: {msg}")


def parse(path):
    nss, classes, order = {}, {}, []
    cur = None
    with open(path, encoding="utf-8") as f:
        for no, raw in enumerate(f, 1):
            # A comment starts with a word that begins with "#" (URIs hold "#").
            text = re.split(r"(?:^|\s)#", raw, maxsplit=1)[0].rstrip()
            if not text.strip():
                continue
            words = text.split()
            if words[0] == "ns" and not raw[0].isspace():
                if len(words) != 3:
                    fail(no, "ns takes a key and a URI")
                nss[words[1]] = words[2]
                continue
            if words[0] == "class" and not raw[0].isspace():
                if len(words) < 4:
                    fail(no, "class takes a name, an element name and a namespace")
                name, element, ns = words[1], words[2], words[3]
                sid, like, gen2, norows = None, None, False, False
                for w in words[4:]:
                    if w == "norows":
                        norows = True
                    elif w.startswith("id="):
                        sid = w[3:]
                    elif w.startswith("like="):
                        like = w[5:]
                    elif w == "gen2":
                        gen2 = True
                    else:
                        fail(no, f"unknown class option {w!r}")
                if name in classes:
                    fail(no, f"class {name} given twice")
                cur = Klass(name, "" if element == "-" else element, ns, sid, like, gen2, no)
                cur.norows = norows
                classes[name] = cur
                order.append(name)
                continue
            if cur is None or not raw[0].isspace():
                fail(no, f"unexpected {words[0]!r}")
            if words[0].startswith("-"):
                cur.drops.append((words[0][1:], no))
                continue
            cur.own.append(parse_member(words, no))
    return nss, classes, order


def parse_member(words, no):
    name, kind = words[0], words[1] if len(words) > 1 else ""
    if kind in SCALAR_KINDS:
        if len(words) not in (3, 4) or (len(words) == 4 and words[3] != "z"):
            fail(no, f"scalar member {name}: <name> {kind} <element|-> [z]")
        el = "" if words[2] == "-" else words[2]
        return Member(name, kind, element=el, zero=len(words) == 4, line=no)
    if kind == "o":
        if len(words) != 4:
            fail(no, f"child {name}: <name> o <Class> <element>")
        return Member(name, "o", cls=words[2], element=words[3], line=no)
    if kind == "c":
        if len(words) != 5:
            fail(no, f"collection {name}: <name> c <Class|text> <element> <item>")
        cls = None if words[2] == "text" else words[2]
        el = "" if words[3] == "-" else words[3]
        item = "" if words[4] == "-" else words[4]
        return Member(name, "c", cls=cls, element=el, item=item, line=no)
    fail(no, f"member {name}: unknown kind {kind!r}")


def gen2_name(cls):
    return "dgi" + cls[4:] if cls and cls.startswith("dgi_") else cls


def resolve(classes, order):
    done = set()

    def members_of(name, stack):
        k = classes[name]
        if k.members is not None:
            return k.members
        if name in stack:
            fail(k.line, f"like= goes round in a circle through {name}")
        base = []
        if k.like:
            if k.like not in classes:
                fail(k.line, f"like={k.like}: no such class")
            base = [m.copy() for m in members_of(k.like, stack | {name})]
            if k.gen2:
                for m in base:
                    m.cls = gen2_name(m.cls)
        for dname, no in k.drops:
            if not any(m.name == dname for m in base):
                fail(no, f"-{dname}: {name} takes over no such member")
            base = [m for m in base if m.name != dname]
        for m in k.own:
            for i, b in enumerate(base):
                if b.name == m.name:
                    base[i] = m
                    break
            else:
                base.append(m)
        k.members = base
        return base

    for name in order:
        members_of(name, frozenset())
        done.add(name)


def cpp_name(name, taken):
    n = re.sub(r"_{2,}", "_", name)
    if n.startswith("_") and len(n) > 1 and n[1].isupper():
        n = n[1:]
    if n in CPP_KEYWORDS or n in BASE_NAMES:
        n += "_"
    while n in taken:
        n += "_"
    return n


def check(nss, classes, order):
    ids = {}
    for name in order:
        k = classes[name]
        if not re.match(r"^[A-Za-z][A-Za-z0-9_]*$", name) or "__" in name or name in CPP_KEYWORDS:
            fail(k.line, f"class name {name} is no legal C++ name")
        if k.ns != "-" and k.ns not in nss:
            fail(k.line, f"{name}: namespace key {k.ns} is not declared")
        if k.element and not XML_NAME.match(k.element):
            fail(k.line, f"{name}: {k.element!r} is no XML element name")
        if k.sid is None:
            k.sid = str(uuid.uuid5(ID_NAMESPACE, name))
        ids[name] = k.sid
        seen, taken = set(), set()
        for m in k.members:
            low = m.name.lower()
            if low in seen:
                fail(m.line, f"{name}: member {m.name} given twice")
            seen.add(low)
            m.cpp = cpp_name(m.name, taken)
            taken.add(m.cpp)
            for el in (m.element, m.item):
                if el and not XML_NAME.match(el):
                    fail(m.line, f"{name}.{m.name}: {el!r} is no XML element name")
            if m.kind in ("o", "c") and m.cls is not None and m.cls not in classes:
                fail(m.line, f"{name}.{m.name}: class {m.cls} does not exist")
            if m.kind == "o":
                # The child is written under the name its container gives it, and
                # read back through this row: both must be the one element name.
                if not m.element:
                    fail(m.line, f"{name}.{m.name}: a child object needs its element name")
            if m.kind == "c":
                if not m.item:
                    fail(m.line, f"{name}.{m.name}: a collection needs the element name of its items")
    # Rows are found by prefix: no identifier may begin another.
    by_id = sorted(ids.items(), key=lambda kv: kv[1])
    for i, (a, ida) in enumerate(by_id):
        for b, idb in by_id[i + 1:]:
            if not idb.startswith(ida):
                break
            fail(classes[b].line, f"identifier {ida} of {a} begins identifier {idb} of {b}")
    # Child objects are members by value: a class may not hold itself.
    state = {}

    def visit(name, path):
        if state.get(name) == 2:
            return
        if state.get(name) == 1:
            fail(classes[name].line, "child objects go round in a circle: " + " -> ".join(path + [name]))
        state[name] = 1
        for m in classes[name].members:
            if m.kind == "o":
                visit(m.cls, path + [name])
        state[name] = 2

    for name in order:
        visit(name, [])


def shadows(k):
    """Members whose element name begins a later or earlier sibling's: reading
    that sibling fills them too (tags are matched by their beginning)."""
    out = []
    for m in k.members:
        if not m.element:
            continue
        for o in k.members:
            if o is not m and o.element and o.element != m.element and o.element.startswith(m.element):
                out.append(m.name)
                break
    return out


def topo(classes, order):
    out, seen = [], set()

    def visit(name):
        if name in seen:
            return
        seen.add(name)
        for m in classes[name].members:
            if m.kind == "o":
                visit(m.cls)
        out.append(name)

    for name in order:
        visit(name)
    return out


def cstr(s):
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"') + '"'


def emit_header(classes, order, setname, guard_base):
    lines = ["// Made by gen_sdtclasses.py from the class table; do not edit.", "#pragma once", "",
             '#include <memory>', '#include <span>', '#include <string>', '#include <string_view>', "",
             '#include "einvoice/xsdtclasses/xsdt.h"', "", "namespace quelvo {", "",
             f"// The classes of this table, found by name (letter case ignored).",
             f"const SdtClassSet& {setname}ClassSet();", ""]
    for name in topo(classes, order):
        k = classes[name]
        lines.append(f"class {name} : public xsdt {{")
        lines.append(" public:")
        lines.append(f"  explicit {name}(RunContext& ctx);")
        lines.append("  std::string_view _sdtid() const override;")
        lines.append(f"  std::string_view className() const override {{ return {cstr(name)}; }}")
        lines.append("  std::unique_ptr<xsdt> New() const override;")
        lines.append("  std::span<const SdtMemberDef> memberDefs() const override;")
        lines.append("  const SdtClassSet& classSet() const override;")
        lines.append("")
        for m in k.members:
            if m.kind in CPP_TYPES:
                init = " = 0" if m.kind == "n" else (" = false" if m.kind == "l" else "")
                lines.append(f"  {CPP_TYPES[m.kind]} {m.cpp}{init};")
            elif m.kind == "o":
                lines.append(f"  {m.cls} {m.cpp};")
            else:
                lines.append(f"  sdtCollection {m.cpp};")
        lines.append("};")
        lines.append("")
    lines.append("}  // namespace quelvo")
    return "\n".join(lines) + "\n"


def emit_source(nss, classes, order, setname, header, given):
    L = ["// Made by gen_sdtclasses.py from the class table; do not edit.",
         f'#include "{header}"', "", "#include <algorithm>", "#include <array>", "", "namespace quelvo {", ""]
    kinds = {"t": "Text", "n": "Number", "d": "Date", "dt": "DateTime", "l": "Logical", "o": "Child", "c": "Collection"}
    for name in order:
        k = classes[name]
        ns = nss.get(k.ns, "") if k.ns != "-" else ""
        inits = [f"xsdt(ctx)"] + [f"{m.cpp}(ctx)" for m in k.members if m.kind == "o"]
        L.append(f"{name}::{name}(RunContext& ctx) : {', '.join(inits)} {{")
        for m in k.members:
            if m.kind == "o":
                L.append(f"  {m.cpp}._xmlname = {cstr(m.element)};")
                given[(name, m.name)] = m.element
            elif m.kind == "c":
                L.append(f"  {m.cpp}._xmlname = {cstr(m.item)};")
                given[(name, m.name)] = m.item
        L.append(f"  _xmlname = {cstr(k.element)};")
        L.append(f"  _xmlnspace = {cstr(ns)};")
        L.append("  Init();")
        L.append("}")
        L.append(f"std::string_view {name}::_sdtid() const {{ return {cstr(k.sid)}; }}")
        L.append(f"std::unique_ptr<xsdt> {name}::New() const {{ return std::make_unique<{name}>(context()); }}")
        L.append(f"const SdtClassSet& {name}::classSet() const {{ return {setname}ClassSet(); }}")
        L.append(f"std::span<const SdtMemberDef> {name}::memberDefs() const {{")
        if k.members:
            L.append(f"  static const std::array<SdtMemberDef, {len(k.members)}> defs{{{{")
            for m in k.members:
                L.append(f"    {{{cstr(m.name)}, SdtKind::{kinds[m.kind]}, "
                         f"[](xsdt& o) -> void* {{ return &static_cast<{name}&>(o).{m.cpp}; }}}},")
            L.append("  }};")
            L.append("  return defs;")
        else:
            L.append("  return {};")
        L.append("}")
        L.append("")
    L.append(f"const SdtClassSet& {setname}ClassSet() {{")
    L.append(f"  static const std::array<SdtClassEntry, {len(order)}> entries{{{{")
    for name in sorted(order, key=str.lower):
        sh = ",".join(shadows(classes[name]))
        L.append(f"    {{{cstr(name)}, [](RunContext& c) -> std::unique_ptr<xsdt> {{ return std::make_unique<{name}>(c); }}, {cstr(sh)}}},")
    L.append("  }};")
    L.append("  static const SdtClassSet set{entries};")
    L.append("  return set;")
    L.append("}")
    L.append("")
    L.append("}  // namespace quelvo")
    return "\n".join(L) + "\n"


COLUMNS = ["padre", "seq", "member", "kind", "cppname", "owner", "itemclass", "childclass",
           "classname", "xmlname", "iscoll", "itemname", "element", "", "", "", "zero"]


def tsv(s):
    if "\t" in s or "\n" in s:
        raise TableError(f"{s!r} holds a tab or a line end")
    return s


def emit_data(classes, order, given):
    out = ["\t".join(c or "-" for c in COLUMNS)]
    for name in order:
        k = classes[name]
        if k.norows:
            continue
        for i, m in enumerate(k.members, 1):
            row = [""] * 17
            row[0] = k.sid
            row[1] = str(i)
            row[2] = m.name
            row[3] = m.kind
            row[4] = m.cpp
            row[5] = k.sid
            if m.kind == "c":
                row[6] = f"sdt.{m.cls}" if m.cls else "txt"
            row[7] = m.cls or "" if m.kind == "o" else ""
            row[8] = name
            row[9] = k.element
            row[10] = "1" if m.kind == "c" else "0"
            row[11] = m.item if m.kind == "c" else ""
            row[12] = m.element
            row[16] = "1" if m.zero else "0"
            # A child is written under the name its container gives it and read
            # back through this row's element name: they must be one name.
            if m.kind == "o" and given.get((name, m.name)) != row[12]:
                raise TableError(f"{name}.{m.name}: the container names its child "
                                 f"{given.get((name, m.name))!r} but the row says {row[12]!r}")
            if m.kind == "c" and given.get((name, m.name)) != row[11]:
                raise TableError(f"{name}.{m.name}: the collection names its items "
                                 f"{given.get((name, m.name))!r} but the row says {row[11]!r}")
            out.append("\t".join(tsv(c) for c in row))
    return "\n".join(out) + "\n"


def main(argv):
    if len(argv) != 5:
        print(__doc__, file=sys.stderr)
        return 2
    table, outdir, base, setname = argv[1:]
    try:
        nss, classes, order = parse(table)
        resolve(classes, order)
        check(nss, classes, order)
        header_rel = f"einvoice/xsdtclasses/{base}.h" if base == "sdtclasses" else f"{base}.h"
        given = {}
        files = {
            f"{outdir}/{base}.h": emit_header(classes, order, setname, base),
            f"{outdir}/{base}.cpp": emit_source(nss, classes, order, setname, header_rel, given),
        }
        files[f"{outdir}/{'_sdtdata' if base == 'sdtclasses' else base + '_sdtdata'}.tsv"] = emit_data(classes, order, given)
    except TableError as e:
        print(f"{table}: {e}", file=sys.stderr)
        return 1
    for path, text in files.items():
        try:
            with open(path, encoding="utf-8") as f:
                if f.read() == text:
                    continue
        except OSError:
            pass
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
    n = sum(len(classes[c].members) for c in order)
    print(f"{table}: {len(order)} classes, {n} members")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
