// dravon-chess-benchmark: the benchmark dialog. `--lang de|zh|en` overrides
// the language chosen from the user-interface locale.
#include <QApplication>
#include <QLocale>
#include <cstdio>
#include <cstring>

#include "frontend/dialog/benchmark_dialog.h"
#include "frontend/texts.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QStringList languages = QLocale::system().uiLanguages();
  dravon::Language language =
      dravon::LanguageForLocale(languages.isEmpty() ? std::string() : languages.front().toStdString());

  const QStringList arguments = QCoreApplication::arguments();
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    QString value;
    if (arguments[i] == QLatin1String("--lang") && i + 1 < arguments.size())
      value = arguments[++i];
    else if (arguments[i].startsWith(QLatin1String("--lang=")))
      value = arguments[i].mid(7);
    else {
      std::fprintf(stderr, "usage: dravon-chess-benchmark [--lang de|zh|en]\n");
      return 2;
    }
    const auto chosen = dravon::ParseLanguage(value.toStdString());
    if (!chosen) {
      std::fprintf(stderr, "dravon-chess-benchmark: --lang takes de, zh or en\n");
      return 2;
    }
    language = *chosen;
  }

  dravon::BenchmarkDialog dialog(language);
  dialog.exec();
  return 0;
}
