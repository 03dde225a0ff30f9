// dravon-chess-benchmark: the benchmark dialog. `--lang de|zh|en` overrides
// the language chosen from the user-interface locale.
#include <QApplication>
#include <QLocale>
#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

#include "frontend/dialog/benchmark_dialog.h"
#include "frontend/texts.h"

namespace {

constexpr char Usage[] =
    "usage: dravon-chess-benchmark [--lang de|zh|en]\n"
    "\n"
    "Opens the benchmark dialog.\n"
    "\n"
    "  --lang de|zh|en  the dialog's language: German, Chinese or English\n"
    "                   (default: the desktop's language)\n"
    "  --help           print this help and exit\n"
    "  --version        print the version and exit\n";

int UsageError(const char* what, std::string_view argument) {
  std::fprintf(stderr, "dravon-chess-benchmark: %s '%.*s'\n%s", what, static_cast<int>(argument.size()),
               argument.data(), Usage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Our options are read before Qt starts, so --help and --version work
  // without a display. The rest goes to Qt, which takes its own (-platform,
  // -style ...); whatever it leaves is not an option of this program.
  std::optional<dravon::Language> chosen;
  std::vector<char*> forQt{argv[0]};
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--help" || argument == "-h") {
      std::fputs(Usage, stdout);
      return 0;
    }
    if (argument == "--version") {
      std::printf("dravon-chess-benchmark %s\n", DRAVON_VERSION);
      return 0;
    }
  }
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    std::string_view value;
    if (argument == "--lang") {
      if (i + 1 == argc) return UsageError("missing the language after", argument);
      value = argv[++i];
    } else if (argument.starts_with("--lang=")) {
      value = argument.substr(7);
    } else {
      forQt.push_back(argv[i]);
      continue;
    }
    chosen = dravon::ParseLanguage(value);
    if (!chosen) return UsageError("--lang takes de, zh or en, not", value);
  }

  int qtArgc = static_cast<int>(forQt.size());
  forQt.push_back(nullptr);
  QApplication app(qtArgc, forQt.data());
  const QStringList leftOver = app.arguments();
  if (leftOver.size() > 1) return UsageError("unknown argument", leftOver[1].toStdString());

  dravon::Language language;
  if (chosen) {
    language = *chosen;
  } else {
    const QStringList languages = QLocale::system().uiLanguages();
    language =
        dravon::LanguageForLocale(languages.isEmpty() ? std::string() : languages.front().toStdString());
  }

  dravon::BenchmarkDialog dialog(language);
  dialog.exec();
  return 0;
}
