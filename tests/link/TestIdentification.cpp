/*
 * Checks the pure text rules of the link layer, and on Windows the port lock that rests on them.
 * An identity reply is split into model, serial number and firmware, the model is looked up in the
 * accepted list, and the firmware number is held against that model's own threshold. Port names
 * are put in order for the user and reduced to one key per COM port. That key matters beyond
 * display: lock and output mark must come out the same for each spelling of a port.
 */
#include "link/Identification.h"
#include "link/PortLock.h"
#include "link/PortNaming.h"
#include "support/MultiTestMain.h"

using namespace qvt;

class TestIdentification : public QObject {
  Q_OBJECT
 private slots:
  void parse_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QByteArray>("model");
    QTest::addColumn<QByteArray>("serial");
    QTest::addColumn<QByteArray>("firmware");
    QTest::addColumn<double>("number");
    QTest::newRow("typical") << QByteArray("QVT-4104,ABC1234567,V3.02") << QByteArray("QVT-4104")
                             << QByteArray("ABC1234567") << QByteArray("V3.02") << 3.02;
    QTest::newRow("lower case, blank") << QByteArray("qvt-4101 ,SN1,V3.10") << QByteArray("QVT-4101")
                                       << QByteArray("SN1") << QByteArray("V3.10") << 3.10;
    // An empty serial number leaves the firmware text empty as well, yet the number is still read:
    // V3.02 gives 3.02. Model thresholds therefore keep working for such an instrument.
    QTest::newRow("empty serial keeps number") << QByteArray("QVT-4102,,V3.02") << QByteArray("QVT-4102")
                                               << QByteArray() << QByteArray() << 3.02;
    QTest::newRow("letters in number") << QByteArray("QVT-4203,SN1,Vx.yz") << QByteArray("QVT-4203")
                                       << QByteArray("SN1") << QByteArray("Vx.yz") << 0.0;
    // A second point makes the whole number invalid and gives 0.0, not the 1.2 that a reader
    // stopping at the bad character would return.
    QTest::newRow("several points") << QByteArray("QVT-4203,SN1,V1.2.") << QByteArray("QVT-4203")
                                    << QByteArray("SN1") << QByteArray("V1.2.") << 0.0;
    QTest::newRow("no comma") << QByteArray("QVT-4104") << QByteArray() << QByteArray() << QByteArray() << 0.0;
    // With one comma the model is taken, but the text after it is not accepted as a serial number.
    QTest::newRow("one comma") << QByteArray("QVT-4104,SN") << QByteArray("QVT-4104") << QByteArray()
                               << QByteArray() << 0.0;
  }
  void parse() {
    QFETCH(QByteArray, reply);
    QFETCH(QByteArray, model);
    QFETCH(QByteArray, serial);
    QFETCH(QByteArray, firmware);
    QFETCH(double, number);
    const Identity id = ParseIdentification(reply);
    QCOMPARE(id.model, model);
    QCOMPARE(id.serialNo, serial);
    QCOMPARE(id.firmwareText, firmware);
    // QCOMPARE on doubles allows a tiny relative difference, which absorbs rounding in 3.02; the
    // 0.0 rows still need an exact zero.
    QCOMPARE(id.firmwareNumber, number);
  }

  void thresholds_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("extended");
    // The two digits after the point count as a decimal fraction, so 3.10 is above 3.01.
    QTest::newRow("4101 at 3.10") << QByteArray("QVT-4101,SN1,V3.10") << true;
    QTest::newRow("4101 at 3.01") << QByteArray("QVT-4101,SN1,V3.01") << false;
    QTest::newRow("4203 at 2.02") << QByteArray("QVT-4203,SN1,V2.02") << true;
    QTest::newRow("4203 at 2.01") << QByteArray("QVT-4203,SN1,V2.01") << false;
    // Thresholds belong to the model: 2.50 is too low here although 2.02 is enough for the
    // QVT-4203.
    QTest::newRow("4103 at 2.50") << QByteArray("QVT-4103,SN1,V2.50") << false;
  }
  void thresholds() {
    QFETCH(QByteArray, reply);
    QFETCH(bool, extended);
    const Identity id = ParseIdentification(reply);
    const AcceptedModel* model = FindAcceptedModel(id.model);
    // Stops the row before the null result of an unknown model is dereferenced below.
    QVERIFY(model);
    QCOMPARE(id.firmwareNumber >= model->firmwareThreshold, extended);
  }

  void onlyTheNineModels() {
    QVERIFY(FindAcceptedModel("QVT-4203B"));
    QVERIFY(!FindAcceptedModel("QVT-4205"));
    QVERIFY(!FindAcceptedModel(""));
    // The lookup compares exactly; dropping the blank after a model name is the parser's work.
    QVERIFY(!FindAcceptedModel("QVT-4101 "));
  }

  void adaptersBeforeBuiltInPorts() {
    const QStringList ordered = OrderSerialDevices(
        {"/dev/ttyS0", "/dev/ttyUSB10", "/dev/ttyACM0", "/dev/ttyUSB2", "/dev/ttyS1"});
    // Numbers in device names compare by value, so ttyUSB2 precedes ttyUSB10, which plain text
    // order would reverse.
    QCOMPARE(ordered, (QStringList{"/dev/ttyACM0", "/dev/ttyUSB2", "/dev/ttyUSB10", "/dev/ttyS0",
                                   "/dev/ttyS1"}));
  }

  void comPortKey_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("key");
    QTest::newRow("plain") << "COM5" << "COM5";
    QTest::newRow("lower case") << "com5" << "COM5";
    // Once the escapes are resolved the name is \\.\COM5, the Windows device path form of the same
    // port.
    QTest::newRow("device path") << "\\\\.\\COM5" << "COM5";
    QTest::newRow("device path, lower case") << "\\\\.\\com5" << "COM5";
    QTest::newRow("device path, slashes") << "//./Com21" << "COM21";
    QTest::newRow("leading zero") << "COM05" << "COM5";
    QTest::newRow("two digits") << "\\\\.\\COM12" << "COM12";
    // From here on an empty key means that the name is not a COM port.
    QTest::newRow("no number") << "COM" << "";
    QTest::newRow("port zero") << "COM0" << "";
    QTest::newRow("letters after") << "COM5x" << "";
    QTest::newRow("space") << "COM 5" << "";
    QTest::newRow("other device") << "\\\\.\\LPT1" << "";
    // A path may end in COM5 without being the port, so the last part of a name is not enough.
    QTest::newRow("file named like a port") << "C:\\sim\\COM5" << "";
    QTest::newRow("unix device") << "/dev/ttyUSB0" << "";
    QTest::newRow("half a prefix") << "\\\\COM5" << "";
  }
  void comPortKey() {
    QFETCH(QString, name);
    QFETCH(QString, key);
    QCOMPARE(WindowsComPortKey(name), key);
  }

#ifdef Q_OS_WIN
  // A test left running by a program that opened COM5 must be found by the
  // next one that opens \\.\com5: one lock and one mark for every spelling.
  void everySpellingOfAPortSharesLockAndMark() {
    const QString lock = PortLock::LockPathFor(QStringLiteral("COM5"));
    const QStringList marks = PortLock::OutputMarkPathsFor(QStringLiteral("COM5"));
    QCOMPARE(marks.size(), 1);
    for (const QString& name : {QStringLiteral("com5"), QStringLiteral("\\\\.\\COM5"), QStringLiteral("\\\\.\\com5")}) {
      QCOMPARE(PortLock::LockPathFor(name), lock);
      QCOMPARE(PortLock::OutputMarkPathsFor(name), marks);
    }
    // COM15 also ends in 5; the number must be taken whole or two ports would share a lock.
    QVERIFY(PortLock::LockPathFor(QStringLiteral("COM15")) != lock);

    // A port no other test opens, so its lock is free.
    PortLock first;
    QVERIFY(first.Acquire(QStringLiteral("COM97")));
    QVERIFY(first.WriteOutputMark());
    // The mark has to outlive the lock: the next holder finds it under another spelling and then
    // removes it.
    first.Release();
    PortLock next;
    QVERIFY(next.Acquire(QStringLiteral("\\\\.\\com97")));
    QVERIFY(next.OutputMarkFound());
    next.RemoveOutputMark();
    next.Release();
    // Works only because next has let go of the same lock first.
    QVERIFY(first.Acquire(QStringLiteral("Com97")));
    QVERIFY(!first.OutputMarkFound());
  }
#endif
};

QVT_REGISTER_TEST(TestIdentification);
#include "TestIdentification.moc"
