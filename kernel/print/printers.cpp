#include "kernel/print/printers.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "core/value.h"
#include "platform/base/text.h"
#include "platform/print/printer.h"
#include "platform/print/printers.h"
#include "platform/ui/screen.h"

namespace quelvo {

namespace {
PrinterRouting& routing(RunContext& ctx) { return ctx.slot<PrinterRouting>(); }

std::string jobTitle(RunContext& ctx) { return ctx.programName.empty() ? "quelvo" : ctx.programName; }

// Leaving a printer chosen by name releases what was written for it.
void release(RunContext& ctx) {
  auto& r = routing(ctx);
  if (!r.queued) return;
  const std::string name = r.destination, bytes = std::move(r.held);
  r.queued = false;
  r.held.clear();
  r.destination.clear();
  std::string error;
  if (!bytes.empty() && !print::Printers::standard().printRawTo(name, bytes, jobTitle(ctx), &error))
    throw RuntimeError(kErrPrinterNotReady, "Printer is not ready. " + error);
}

// Opening a destination starts it empty, as the runtime's printer output does.
void startDestination(RunContext& ctx, const std::string& destination) {
  std::ofstream(ctx.paths().resolve(destination), std::ios::binary | std::ios::trunc);
}
}  // namespace

std::string printerDestination(RunContext& ctx) { return routing(ctx).destination; }

void printerOutput(RunContext& ctx, std::string_view bytes) {
  auto& r = routing(ctx);
  const std::string& d = r.destination;
  if (r.queued) {
    r.held.append(bytes);
    return;
  }
  if (d.empty()) {
    std::string error;
    if (!print::Printer::standard().printRaw(bytes, jobTitle(ctx), &error))
      throw RuntimeError(kErrPrinterNotReady, "Printer is not ready. " + error);
    return;
  }
  std::ofstream out(ctx.paths().resolve(d), std::ios::binary | std::ios::app);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw RuntimeError(kErrPrinterNotReady, "Printer is not ready. " + d + " cannot be written");
}

namespace {
bool fileNameSafe(unsigned char c) { return std::isalnum(c) || c == '.' || c == '-' || c == '_'; }

// A port name as Windows writes one ("LPT1:", "COM2:", "FILE:"): a name of
// file-name-safe characters and one ":" at its end.
bool isPortName(std::string_view port) {
  if (port.size() < 2 || port.back() != ':') return false;
  for (unsigned char c : port.substr(0, port.size() - 1))
    if (!fileNameSafe(c)) return false;
  return true;
}

// The printer on a port, the port given as portOfSpoolFile reads it back.
bool sitsOn(std::string_view printerPort, std::string_view port) {
  if (printerPort == port) return true;
  return isPortName(printerPort) && printerPort.substr(0, printerPort.size() - 1) == port;
}
}  // namespace

std::string spoolFileOf(std::string_view port) {
  if (isPortName(port)) return std::string(kSpoolPrefix) + std::string(port.substr(0, port.size() - 1)) + ".txt";
  static const char* hex = "0123456789ABCDEF";
  std::string key;
  for (unsigned char c : port) {
    if (fileNameSafe(c))
      key += static_cast<char>(c);
    else {
      key += '%';
      key += hex[c >> 4];
      key += hex[c & 15];
    }
  }
  return std::string(kSpoolPrefix) + key + ".txt";
}

std::string portOfSpoolFile(std::string_view file) {
  const auto slash = file.find_last_of("\\/");
  std::string_view name = slash == std::string_view::npos ? file : file.substr(slash + 1);
  if (const auto dot = name.rfind('.'); dot != std::string_view::npos) name = name.substr(0, dot);
  name = name.size() > 2 ? name.substr(2) : std::string_view();
  std::string port;
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '%' && i + 2 < name.size() && std::isxdigit(static_cast<unsigned char>(name[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(name[i + 2]))) {
      port += static_cast<char>(std::stoi(std::string(name.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      port += name[i];
    }
  }
  return port;
}

void xPrint(RunContext& ctx, std::string_view name) {
  release(ctx);
  auto& r = routing(ctx);
  const std::string wanted = text::lower(text::trim(name, " "));
  if (!wanted.empty()) {
    for (const auto& p : print::Printers::standard().installed()) {
      if (text::lower(text::trim(p.name, " ")) != wanted) continue;
      r.destination = p.port.find(':') != std::string::npos ? spoolFileOf(p.port) : p.port;
      startDestination(ctx, r.destination);
      return;
    }
    r.destination.clear();
    return;
  }
  const std::string was = r.destination;
  r.destination.clear();
  if (text::lower(was).find(text::lower(kSpoolPrefix)) == std::string::npos) return;
  const bool confirm = ctx.settings.confirmOverwrite;
  ctx.settings.confirmOverwrite = false;
  // Sending the file to its port: the bytes go as one raw job to the printer
  // on that port. Nothing that fails here is reported.
  const std::filesystem::path file = ctx.paths().resolve(was);
  const std::string port = portOfSpoolFile(was);
  try {
    std::ifstream in(file, std::ios::binary);
    if (in) {
      const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      for (const auto& p : print::Printers::standard().installed()) {
        if (!sitsOn(p.port, port)) continue;
        std::string error;
        print::Printers::standard().printRawTo(p.name, bytes, jobTitle(ctx), &error);
        break;
      }
    }
  } catch (const std::exception&) {
  }
  std::error_code ec;
  std::filesystem::remove(file, ec);
  if (confirm) ctx.settings.confirmOverwrite = true;
}

void xxprint(RunContext& ctx, std::string_view text) {
  // The printer choice: the installed printers by name, in the server's order.
  std::vector<std::string> names;
  for (const auto& p : print::Printers::standard().installed()) names.push_back(p.name);
  const auto chosen = ctx.screen().popUpMenu(names);
  if (!chosen || *chosen < 1 || *chosen > static_cast<int>(names.size())) return;
  release(ctx);
  auto& r = routing(ctx);
  r.destination = names[static_cast<size_t>(*chosen - 1)];
  r.queued = true;
  const OutputDevice was = ctx.output;
  ctx.output = OutputDevice::Printer;
  try {
    printerOutput(ctx, "\r\n");
    printerOutput(ctx, text);
  } catch (...) {
    ctx.output = was;
    throw;
  }
  ctx.output = OutputDevice::Screen;
  release(ctx);
}

}  // namespace quelvo
