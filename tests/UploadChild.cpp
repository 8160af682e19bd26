// Posts one page the way the program does, for the tests that end the program mid-upload:
//   UploadChild HOST USER PAGE LOCALFILE CONFIGFOLDER, with the password in BREVILO_TEST_PASSWORD.
#include <QCoreApplication>
#include <QStringList>

#include "FtpClient.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList arguments = QCoreApplication::arguments();
  if (arguments.size() != 6) return 2;
  FtpClient client;
  client.HostName = arguments[1].toStdString();
  client.UserName = arguments[2].toStdString();
  client.PassWord = qEnvironmentVariable("BREVILO_TEST_PASSWORD").toStdString();
  client.HostFileName = arguments[3].toStdString();
  client.LocalFileName = arguments[4];
  client.KeepPendingUploadsIn(arguments[5]);
  client.Timeout = 0;  // only the test ends it
  return client.Connect() && client.Put() ? 0 : 1;
}
