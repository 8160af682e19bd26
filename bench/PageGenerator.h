// Generated pages of a given size, shaped like real ones: items in groups, several body lines.
#pragma once

#include <cstdio>
#include <string>

#include <QFile>
#include <QFileInfo>
#include <QString>

// The body lines of an item: six of them (about 650 bytes an item in all), or one and a short one
// (about 235 bytes an item, the size of a typical club's page).
inline const std::string kLongNewsBody =
    "The club house is open again from Monday to Friday, 9:00 to 18:00, and on Saturday mornings.\r\n"
    "We thank everyone who helped to paint the boat shed and to mend the landing stage.\r\n"
    "<B>New members</B> are welcome at every training: just come along and ask for the coach.\r\n"
    "The next regatta is on the first weekend of the month; the entry list closes a week before.\r\n"
    "Photos of the last outing are on the <A HREF=\"photos.html\">photo page</A>, more will follow.\r\n"
    "Remember to book the minibus early if you travel with a team, it is often taken.\r\n";
inline const std::string kShortNewsBody =
    "The club house is open again from Monday to Friday, 9:00 to 18:00, and on Saturday mornings.\r\n"
    "Come along and join.\r\n";

inline std::string GenerateNewsPage(int items, const std::string& body = kLongNewsBody) {
  std::string page = "<HTML><HEAD><TITLE>News</TITLE></HEAD><BODY>\r\n<H1>News</H1>\r\n<!-- DATA -->\r\n";
  page.reserve(static_cast<std::size_t>(items) * (body.size() + 140) + 200);
  for (int i = 0; i < items; ++i) {
    char date[64];
    std::snprintf(date, sizeof date, "%04d/%02d/%02d(%02d:%02d)", 2000 + i / 372 % 30, i / 31 % 12 + 1, i % 31 + 1,
                  i % 24, i % 60);
    const std::string title = "<H3>News of the week " + std::to_string(i / 2) + "</H3>";
    if (i % 2 == 0) {
      if (i > 0) page += "\r\n";
      page += "<!-- DATE:" + std::string(date) + " -->" + title + "\r\n";
    }
    page += "<!-- TEXT --><A NAME=\"item" + std::to_string(i) + "\"></A>Item " + std::to_string(i) + "\r\n" + body;
    page += "<!-- SUBLINE --><I>- the editor</I>\r\n";
  }
  page += "<!-- /DATA -->\r\n</BODY></HTML>\r\n";
  return page;
}

inline std::string GenerateLinkPage(int links) {
  std::string page = "<HTML><HEAD><TITLE>Links</TITLE></HEAD><BODY>\r\n<!-- DATA -->\r\n";
  page.reserve(static_cast<std::size_t>(links) * 130 + 200);
  for (int i = 0; i < links; ++i) {
    if (i % 20 == 0) {
      if (i > 0) page += "\r\n";
      page += "<!-- TITLE --><H3>Group " + std::to_string(i / 20) + "</H3>\r\n";
    }
    page += "<A HREF=\"http://site" + std::to_string(i) + ".example/page.html\">Site number " + std::to_string(i) +
            "</A> - a short description of what is found there<BR>\r\n";
  }
  page += "<!-- /DATA -->\r\n</BODY></HTML>\r\n";
  return page;
}

// In memory where the system offers it, so that figures show the program's work, not the disk's.
inline QString WriteTempPage(const QString& name, const std::string& bytes) {
  const QString folder =
      QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm") : QStringLiteral("/tmp");
  const QString path = folder + QStringLiteral("/brevilo-bench-") + name;
  QFile file(path);
  if (file.open(QIODevice::WriteOnly)) file.write(bytes.data(), static_cast<qint64>(bytes.size()));
  return path;
}
