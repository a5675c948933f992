#include "tests/support/browser_probe.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <fstream>
#include <iterator>
#include <sstream>

#include "tests/support/process.h"
#include "tests/support/temp_folder.h"

namespace testsupport {
namespace {

// What the page prints on the console, which Chromium logs as `... "VORLIX_READ 0 {...}", source: ...`.
const std::string kReadMark = "\"VORLIX_READ ";
const std::string kDoneMark = "\"VORLIX_DONE\"";
const std::string kSourceMark = "\", source: ";

// The image decoder must be told the type; by the file's extension.
std::string ImageType(const std::string& path) {
  const std::string extension = path.substr(path.rfind('.') + 1);
  if (extension == "jpg" || extension == "jpeg") return "image/jpeg";
  return "image/" + extension;
}

// The page, with the files to read as a JSON list in its fragment.
std::string PageUrl(const std::vector<BrowserFile>& files) {
  QJsonArray list;
  for (const BrowserFile& file : files) {
    const bool image = file.element == BrowserElement::Image;
    list.append(
        QJsonObject{{"url", QUrl::fromLocalFile(QString::fromStdString(file.path)).toString(QUrl::FullyEncoded)},
                    {"element", image ? "image" : "video"},
                    {"type", image ? QString::fromStdString(ImageType(file.path)) : QString()}});
  }
  const QUrl page = QUrl::fromLocalFile(VORLIX_SOURCE_DIR "/tests/support/browser_probe.html");
  return (page.toString(QUrl::FullyEncoded) + "#" +
          QString::fromLatin1(QUrl::toPercentEncoding(QString::fromUtf8(QJsonDocument(list).toJson()))))
      .toStdString();
}

BrowserRead ReadFromJson(const QJsonObject& json) {
  BrowserRead read;
  read.answered = true;
  read.loaded = json["loaded"].toBool();
  read.error = json["error"].toString().toStdString();
  read.width = json["width"].toInt();
  read.height = json["height"].toInt();
  read.duration = json["duration"].toDouble(-1);
  read.ended = json["ended"].toBool();
  read.endTime = json["endTime"].toDouble(-1);
  read.frames = json["frames"].toInt(-1);
  return read;
}

// Takes the page's answers from the browser's log; true once the page said it is done.
bool CollectAnswers(const std::string& log, BrowserReport& report) {
  std::istringstream lines(log);
  bool done = false;
  for (std::string line; std::getline(lines, line);) {
    done = done || line.find(kDoneMark) != std::string::npos;
    const auto mark = line.find(kReadMark);
    const auto end = line.rfind(kSourceMark);
    if (mark == std::string::npos || end == std::string::npos || end < mark) continue;
    std::istringstream answer(line.substr(mark + kReadMark.size(), end - mark - kReadMark.size()));
    std::size_t index = 0;
    std::string json;
    if (!(answer >> index) || index >= report.files.size() || !std::getline(answer >> std::ws, json)) continue;
    report.files[index] = ReadFromJson(QJsonDocument::fromJson(QByteArray::fromStdString(json)).object());
  }
  return done;
}

std::size_t Answered(const BrowserReport& report) {
  std::size_t answered = 0;
  for (const BrowserRead& read : report.files) answered += read.answered;
  return answered;
}

// The log's last lines, less the complaints of a machine without a session bus.
std::string LastWords(const std::string& log) {
  std::vector<std::string> kept;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);)
    if (line.find("/dbus/") == std::string::npos && line.find("D-Bus") == std::string::npos) kept.push_back(line);
  std::string words;
  for (auto line = kept.size() > 8 ? kept.end() - 8 : kept.begin(); line != kept.end(); ++line) words += *line + "\n";
  return words;
}

// One browser's run over the files: `report` gets what the page said, and how the run failed if it did.
// Returns false when the browser died.
bool RunBrowser(const std::vector<BrowserFile>& files, BrowserReport& report) {
  const std::string folder = MakeTempFolder("vorlix-browser");
  const std::string log = folder + "/chromium.log";
  // No sandbox: CI runs as root, where Chromium refuses it. The page's console goes to the log.
  // Reading the files' bytes (for the image decoder) needs file access from a file page.
  const std::vector<std::string> options = {"--headless=new",
                                            "--no-sandbox",
                                            "--disable-gpu",
                                            "--disable-dev-shm-usage",
                                            "--user-data-dir=" + folder + "/profile",
                                            "--no-first-run",
                                            "--disable-background-networking",
                                            "--disable-component-update",
                                            "--enable-logging=stderr",
                                            "--v=0",
                                            "--autoplay-policy=no-user-gesture-required",
                                            "--allow-file-access-from-files",
                                            "--mute-audio"};
  std::string command = "exec chromium";
  for (const std::string& option : options) command += " " + ShellQuote(option);
  command += " " + ShellQuote(PageUrl(files)) + " 2>" + ShellQuote(log);
  ChildProcess browser({"/bin/sh", "-c", command});

  // Each answer gets the full patience: a long list is not cut short, a hung load is not waited for.
  for (;;) {
    const std::size_t before = Answered(report);
    bool running = true, done = false;
    const bool progressed = WaitUntil(
        [&] {
          running = browser.Running();
          done = CollectAnswers(ReadWholeFile(log), report);
          return done || !running || Answered(report) > before;
        },
        kPatience);
    if (done) return true;
    if (!running) report.failure = "chromium ended before the page answered for every file";
    else if (!progressed)
      report.failure = "the page gave no answer for " + std::to_string(kPatience.count()) + " s, at file " +
                       std::to_string(Answered(report) + 1) + " of " + std::to_string(files.size());
    if (!report.failure.empty()) {
      report.failure += "; chromium's last words:\n" + LastWords(ReadWholeFile(log));
      return running;
    }
  }
}

}  // namespace

BrowserReport ReadInBrowser(const std::vector<BrowserFile>& files) {
  BrowserReport report;
  report.files.resize(files.size());
  // Now and then, on a loaded machine, Chromium dies while it starts, before the page answers: that is
  // not the files' doing, so it gets one more start.
  if (!RunBrowser(files, report) && Answered(report) == 0) {
    report.failure.clear();
    RunBrowser(files, report);
  }
  return report;
}

}  // namespace testsupport
