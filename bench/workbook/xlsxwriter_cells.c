/* The cells of the workbook benchmark's export written with libxlsxwriter
 * in its constant-memory mode (rows written in order, each flushed to disk
 * as the next begins), or with "default" in its default mode: the header
 * row, the texts, the numbers in their formats, the dates.
 *   xlsxwriter_cells FILE ROWS [default] */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <xlsxwriter.h>

static const char* names[10] = {"CODIGO", "NOMBRE", "ZONA", "IMPORTE", "PRECIO",
                                "COSTO",  "IVA",    "TOTAL", "FECHA",  "CANT"};

static double number(int field, int r) { return (r % 1000) * 1.25 + field * 0.5 + (r % 7) * 0.01; }

int main(int argc, char** argv) {
  if (argc != 3 && !(argc == 4 && strcmp(argv[3], "default") == 0)) return 2;
  const int rows = atoi(argv[2]);
  lxw_workbook_options opt = {.constant_memory = argc == 3 ? LXW_TRUE : LXW_FALSE, .tmpdir = NULL};
  lxw_workbook* wb = workbook_new_opt(argv[1], &opt);
  lxw_worksheet* ws = workbook_add_worksheet(wb, "Bench");
  lxw_format* head = workbook_add_format(wb);
  format_set_bold(head);
  format_set_font_color(head, LXW_COLOR_WHITE);
  format_set_bg_color(head, LXW_COLOR_BLACK);
  lxw_format* money = workbook_add_format(wb);
  format_set_num_format(money, "#,##0.00");
  format_set_align(money, LXW_ALIGN_RIGHT);
  lxw_format* whole = workbook_add_format(wb);
  format_set_num_format(whole, "#,##0");
  format_set_align(whole, LXW_ALIGN_RIGHT);
  lxw_format* left = workbook_add_format(wb);
  format_set_align(left, LXW_ALIGN_LEFT);
  lxw_format* day = workbook_add_format(wb);
  format_set_num_format(day, "dd/mm/yyyy");
  format_set_align(day, LXW_ALIGN_LEFT);
  for (int f = 0; f < 10; ++f) worksheet_write_string(ws, 0, (lxw_col_t)f, names[f], head);
  char buf[64];
  for (int r = 0; r < rows; ++r) {
    const lxw_row_t row = (lxw_row_t)(r + 1);
    snprintf(buf, sizeof buf, "P%d", 100000 + r);
    worksheet_write_string(ws, row, 0, buf, left);
    snprintf(buf, sizeof buf, "Producto n\xC3\xBAmero %d", r % 5000);
    worksheet_write_string(ws, row, 1, buf, left);
    snprintf(buf, sizeof buf, "Zona %d", r % 17);
    worksheet_write_string(ws, row, 2, buf, left);
    for (int f = 3; f < 10; ++f) {
      if (f == 8) {
        /* 2024-01-01 and r % 700 days, at noon so that no clock change moves it */
        const time_t t = 1704110400 + (time_t)(r % 700) * 86400;
        struct tm d;
        gmtime_r(&t, &d);
        lxw_datetime dt = {d.tm_year + 1900, (uint8_t)(d.tm_mon + 1), (uint8_t)d.tm_mday, 0, 0, 0};
        worksheet_write_datetime(ws, row, 8, &dt, day);
      } else {
        worksheet_write_number(ws, row, (lxw_col_t)f, f == 9 ? r % 50 : number(f, r), f == 9 ? whole : money);
      }
    }
  }
  return workbook_close(wb) == LXW_NO_ERROR ? 0 : 1;
}
