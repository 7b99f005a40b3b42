# What openpyxl reads from an .xlsx, as "key=value" lines for the tests:
#   sheets, active, name.<defined name>
#   <sheet>.freeze, <sheet>.filter, <sheet>.outline.<row>, <sheet>.width.<col>,
#   <sheet>.hidden.<col>, <sheet>.titles
#   <sheet>!<cell>.value|type|font|fill|top|bottom|numfmt|align   (every cell with a value or a style)
#   <sheet>.pivot<i>.name|location|fields|rows|cols|pages|data|rowitems|colitems|grand|items.<field>|field.<field>
#   theme.part (the workbook's theme part: its name and content type), theme.<colour slot> (dk1, lt1, ...)
import sys
import warnings
import xml.etree.ElementTree as ET
import zipfile

warnings.simplefilter("ignore")
import openpyxl  # noqa: E402


def color(c):
    if c is None:
        return ""
    if c.type == "rgb":
        return str(c.rgb)
    if c.type == "theme":
        return "theme%d" % c.theme
    if c.type == "indexed":
        return "indexed%d" % c.indexed
    return ""


wb = openpyxl.load_workbook(sys.argv[1])
print("sheets=" + "|".join(wb.sheetnames))
with zipfile.ZipFile(sys.argv[1]) as z:
    pkg = "{http://schemas.openxmlformats.org/package/2006/relationships}"
    types = "{http://schemas.openxmlformats.org/package/2006/content-types}"
    rels = ET.fromstring(z.read("xl/_rels/workbook.xml.rels"))
    overrides = {o.get("PartName"): o.get("ContentType") for o in ET.fromstring(z.read("[Content_Types].xml")).iter(types + "Override")}
    for r in rels.iter(pkg + "Relationship"):
        if r.get("Type").endswith("/theme"):
            part = "/xl/" + r.get("Target")
            print("theme.part=%s|%s" % (part, overrides.get(part, "")))
if wb.loaded_theme:
    a = "{http://schemas.openxmlformats.org/drawingml/2006/main}"
    scheme = ET.fromstring(wb.loaded_theme).find(a + "themeElements/" + a + "clrScheme")
    for slot in scheme:
        c = slot[0]
        print("theme.%s=%s" % (slot.tag[len(a):], c.get("lastClr") or c.get("val")))
print("active=" + wb.active.title)
for n in wb.defined_names.definedName:
    print("name.%s=%s" % (n.name, n.attr_text))
for ws in wb:
    t = ws.title
    print("%s.freeze=%s" % (t, ws.freeze_panes or ""))
    print("%s.filter=%s" % (t, ws.auto_filter.ref or ""))
    for r, d in ws.row_dimensions.items():
        if d.outline_level:
            print("%s.outline.%d=%d" % (t, r, d.outline_level))
    for c, d in ws.column_dimensions.items():
        if d.customWidth:
            print("%s.width.%s=%s" % (t, c, d.width))
        if d.hidden:
            print("%s.hidden.%s=1" % (t, c))
    for row in ws.iter_rows():
        for cell in row:
            if cell.value is None and not cell.has_style:
                continue
            k = "%s!%s" % (t, cell.coordinate)
            v = cell.value
            print("%s.value=%s" % (k, "" if v is None else str(v).replace("\n", "\\n")))
            print("%s.type=%s" % (k, cell.data_type))
            f = cell.font
            print("%s.font=%s|%s|%s|%s|%s" % (k, f.name, f.sz, "bold" if f.b else "", "italic" if f.i else "", color(f.color)))
            fill = cell.fill
            print("%s.fill=%s" % (k, color(fill.fgColor) if fill.fill_type == "solid" else ""))
            print("%s.top=%s" % (k, cell.border.top.style or ""))
            print("%s.bottom=%s" % (k, cell.border.bottom.style or ""))
            print("%s.numfmt=%s" % (k, cell.number_format))
            print("%s.align=%s" % (k, cell.alignment.horizontal or ""))
    for i, p in enumerate(ws._pivots, 1):
        k = "%s.pivot%d" % (t, i)
        names = [f.name for f in p.cache.cacheFields]
        print("%s.name=%s" % (k, p.name))
        print("%s.location=%s" % (k, p.location.ref))
        print("%s.header=%d,%d,%d" % (k, p.location.firstHeaderRow, p.location.firstDataRow, p.location.firstDataCol))
        print("%s.rows=%s" % (k, ",".join(names[f.x] if f.x >= 0 else "Datos" for f in p.rowFields)))
        print("%s.cols=%s" % (k, ",".join(names[f.x] if f.x >= 0 else "Datos" for f in p.colFields)))
        print("%s.pages=%s" % (k, ",".join(names[f.fld] for f in p.pageFields)))
        print("%s.data=%s" % (k, "|".join("%s:%s:%s:%s" % (d.name, d.subtotal, names[d.fld], d.numFmtId or "") for d in p.dataFields)))
        print("%s.rowitems=%s" % (k, " ".join("%s/%s/%s" % (it.t, it.r, ".".join(str(x.v) for x in it.x)) for it in p.rowItems)))
        print("%s.colitems=%s" % (k, " ".join("%s/%s/%s/%s" % (it.t, it.r, it.i, ".".join(str(x.v) for x in it.x)) for it in p.colItems)))
        print("%s.grand=%s,%s" % (k, p.colGrandTotals, p.rowGrandTotals))
        print("%s.autoformat=%s" % (k, p.autoFormatId))
        for n, f in zip(names, p.pivotFields):
            items = []
            for it in f.items:
                if it.t and it.t != "data":
                    items.append("<%s>" % it.t)
                    continue
                shared = p.cache.cacheFields[names.index(n)].sharedItems._fields[it.x]
                label = str(getattr(shared, "v", ""))
                items.append(label + ("[%s]" % it.n if it.n else "") + ("(hidden)" if it.h else ""))
            print("%s.items.%s=%s" % (k, n, ",".join(items)))
            print("%s.field.%s=%s|%s|%s|%s|%s|%s" % (k, n, f.axis or "", f.name or "", "nosub" if f.defaultSubtotal is False else "",
                                                    f.sortType if f.sortType != "manual" else "",
                                                    "blank" if f.insertBlankRow else "", "break" if f.insertPageBreak else ""))
        print("%s.records=%d" % (k, p.cache.recordCount or 0))
