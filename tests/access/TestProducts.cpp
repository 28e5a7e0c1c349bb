// The line's rules: the product table's globs and order, the label split,
// the policy keys that set the line up, the scan flow of the DUT entry and
// the attempt limit.

#include "access/ScanToTest.h"
#include "access/StationPolicy.h"

#include <QTest>

using namespace qvt;

// Checks how a scanned label turns into a test: globs pick the product, a split separates part
// number and serial, and ScanToTestFlow turns one scan after another into actions. The plain rules
// run from tables: a slot ending in _data declares columns and rows, and its namesake fetches them
// by column name, so name and type must agree in both. Policy settings are checked singly and
// through a write and read of the whole text. The scan flow test is one sequence on a single
// object, so its steps cannot be reordered. The slots share no state.
class TestProducts : public QObject {
  Q_OBJECT

 private slots:
  void globMatches_data();
  void globMatches();
  void firstMatchInTableOrderWins();
  void labelSplit_data();
  void labelSplit();
  void policyKeys_data();
  void policyKeys();
  void productsReadBackInOrderAndStayOutUntilSetUp();
  void malformedProductLine_data();
  void malformedProductLine();
  void scanFlow();
  void attemptLimit_data();
  void attemptLimit();
};

void TestProducts::globMatches_data() {
  QTest::addColumn<QString>("pattern");
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("matches");
  QTest::newRow("exact") << "QVT-100" << "QVT-100" << true;
  QTest::newRow("exact, longer text") << "QVT-100" << "QVT-1000" << false;
  QTest::newRow("case matters") << "qvt-100" << "QVT-100" << false;
  QTest::newRow("star at end") << "QVT-1*" << "QVT-1xyz" << true;
  QTest::newRow("star for nothing") << "QVT-1*" << "QVT-1" << true;
  QTest::newRow("star in the middle") << "A*Z" << "A-long-Z" << true;
  QTest::newRow("star, wrong end") << "A*Z" << "A-long-Y" << false;
  // With the first star on "X" and the second on "Y", the pattern wants B where the text has Z.
  // The second star has to be widened to "Y-Z" before the tail "-B" fits.
  QTest::newRow("two stars, backtracking") << "*-*-B" << "X-Y-Z-B" << true;
  QTest::newRow("question mark") << "QVT-2??" << "QVT-201" << true;
  // Each question mark takes exactly one character: after "QVT-2", "01" fills both, while "0"
  // leaves the second without one.
  QTest::newRow("question mark needs a character") << "QVT-2??" << "QVT-20" << false;
  // What a regular expression would make of these must not count.
  QTest::newRow("dot is a dot") << "A.B" << "AxB" << false;
  QTest::newRow("brackets are brackets") << "[AB]1" << "A1" << false;
  QTest::newRow("brackets match themselves") << "[AB]1" << "[AB]1" << true;
  QTest::newRow("plus and caret are characters") << "^A+" << "^A+" << true;
  // The text has no b, so no placing of the stars can succeed. A matcher that tried each way to
  // place the seven a's among the 60 would go through about 386 million of them.
  QTest::newRow("many stars, no match, no run-away") << "*a*a*a*a*a*a*a*b" << QString(60, u'a') << false;
}

void TestProducts::globMatches() {
  QFETCH(QString, pattern);
  QFETCH(QString, text);
  QFETCH(bool, matches);
  QCOMPARE(GlobMatches(pattern, text), matches);
}

// The patterns overlap on purpose: "QVT-100-X" fits all three entries, so only the table order
// decides. "QVT-100-Y" falls through to the second and "OTHER" to the third.
void TestProducts::firstMatchInTableOrderWins() {
  const std::vector<ProductEntry> products{
      {"QVT-100-X", "/p/special_ProDes.txt"},
      {"QVT-100-*", "/p/family_ProDes.txt"},
      {"*", "/p/any_ProDes.txt"},
  };
  QCOMPARE(MatchProduct(products, "QVT-100-X")->procedureFile, QString("/p/special_ProDes.txt"));
  QCOMPARE(MatchProduct(products, "QVT-100-Y")->procedureFile, QString("/p/family_ProDes.txt"));
  QCOMPARE(MatchProduct(products, "OTHER")->procedureFile, QString("/p/any_ProDes.txt"));
  // A star also matches nothing, so the bare star alone would accept this. An empty part number
  // therefore has to be turned away apart from the patterns.
  QVERIFY(!MatchProduct(products, ""));
  QVERIFY(!MatchProduct({}, "QVT-100-X"));
}

void TestProducts::labelSplit_data() {
  QTest::addColumn<QString>("split");
  QTest::addColumn<QString>("scan");
  QTest::addColumn<QString>("part");
  QTest::addColumn<QString>("serial");
  QTest::newRow("no split: one field") << "" << "QVT-100/SN1" << "QVT-100/SN1" << "";
  QTest::newRow("PN/SN") << "PN/SN" << "QVT-100/SN1" << "QVT-100" << "SN1";
  QTest::newRow("blanks around") << "PN/SN" << "  QVT-100 / SN1 " << "QVT-100" << "SN1";
  // Only the first separator counts, so a serial may contain the separator itself, but the field
  // in front of it may not.
  QTest::newRow("at the first separator") << "PN/SN" << "A/B/C" << "A" << "B/C";
  // The split text gives the order of the fields as well as the separator: here the serial comes
  // first on the label.
  QTest::newRow("SN;PN") << "SN;PN" << "SN1;QVT-100" << "QVT-100" << "SN1";
  QTest::newRow("longer separator") << "PN::SN" << "P1::S1" << "P1" << "S1";
  QTest::newRow("without the separator: a part number") << "PN/SN" << "QVT-100" << "QVT-100" << "";
}

void TestProducts::labelSplit() {
  QFETCH(QString, split);
  QFETCH(QString, scan);
  QFETCH(QString, part);
  QFETCH(QString, serial);
  const std::optional<LabelSplit> parsed = ParseLabelSplit(split);
  // A failed QVERIFY returns from the slot, so the dereference below is reached only with a parsed
  // split.
  QVERIFY(parsed);
  // The parentheses around the braces keep the comma inside them from being read as one between
  // macro arguments.
  QCOMPARE(SplitLabel(scan, *parsed), (ScannedLabel{part, serial}));
}

void TestProducts::policyKeys_data() {
  QTest::addColumn<QString>("key");
  QTest::addColumn<QString>("value");
  QTest::addColumn<bool>("accepted");
  QTest::newRow("split") << "label_split" << "PN/SN" << true;
  QTest::newRow("split off") << "label_split" << "" << true;
  QTest::newRow("split without separator") << "label_split" << "PNSN" << false;
  QTest::newRow("split of other words") << "label_split" << "A/B" << false;
  // The text between PN and SN is nine characters long here and is refused; labelSplit uses one of
  // two.
  QTest::newRow("split, separator too long") << "label_split" << "PN123456789SN" << false;
  QTest::newRow("start after serial") << "start_after_serial" << "on" << true;
  QTest::newRow("start after serial, not a switch") << "start_after_serial" << "soon" << false;
  QTest::newRow("attempts") << "max_attempts" << "3" << true;
  QTest::newRow("attempts unlimited") << "max_attempts" << "0" << true;
  QTest::newRow("attempts negative") << "max_attempts" << "-1" << false;
  // The whole value has to be a number: leading digits are not enough.
  QTest::newRow("attempts not a number") << "max_attempts" << "3x" << false;
  // Products are changed by their own command, one entry at a time.
  QTest::newRow("products not by policy set") << "product" << "A | /p/a_ProDes.txt" << false;
}

void TestProducts::policyKeys() {
  QFETCH(QString, key);
  QFETCH(QString, value);
  QFETCH(bool, accepted);
  StationPolicy policy;
  // SetPolicyValue reports through its returned text, and an empty one means the value was
  // accepted.
  QCOMPARE(SetPolicyValue(policy, key, value).isEmpty(), accepted);
}

void TestProducts::productsReadBackInOrderAndStayOutUntilSetUp() {
  StationPolicy plain;
  // Nothing of the line is written while it is not set up.
  for (const QString& line : PolicySettingLines(plain)) {
    QVERIFY(!line.startsWith("product"));
    QVERIFY(!line.startsWith("label_split"));
    QVERIFY(!line.startsWith("max_attempts"));
    QVERIFY(!line.startsWith("start_after"));
  }
  QVERIFY(!LineSetUp(plain));

  StationPolicy policy;
  // "B*" stands before "A?", so a table that came back sorted would fail the comparison. The blank
  // in the second path shows that a product line is not cut at blanks.
  policy.products = {{"B*", "/p/b_ProDes.txt"}, {"A?", "/srv/with blank/a_ProDes.txt"}};
  policy.labelSplit = "PN/SN";
  policy.startAfterSerialScan = true;
  policy.maxAttempts = 3;
  policy.users.push_back({"1042", "Ann", Role::Operator, "pbkdf2$x", {}, true});
  const PolicyParse parsed = ParsePolicy(PolicyText(policy));
  // Passes the parser's own error to the test log, and stops before the dereferences below if
  // there is no policy.
  QVERIFY2(parsed.policy, qPrintable(parsed.error));
  QCOMPARE(parsed.policy->products, policy.products);
  QCOMPARE(parsed.policy->labelSplit, QString("PN/SN"));
  QVERIFY(parsed.policy->startAfterSerialScan);
  QCOMPARE(parsed.policy->maxAttempts, 3);
  QCOMPARE(parsed.policy->users.size(), std::size_t(1));
  QVERIFY(LineSetUp(*parsed.policy));
}

void TestProducts::malformedProductLine_data() {
  QTest::addColumn<QString>("line");
  QTest::newRow("no bar") << "product = A /p/a_ProDes.txt";
  QTest::newRow("no pattern") << "product = | /p/a_ProDes.txt";
  QTest::newRow("blank in the pattern") << "product = A B | /p/a_ProDes.txt";
  QTest::newRow("relative file") << "product = A | a_ProDes.txt";
  QTest::newRow("no file") << "product = A |";
}

void TestProducts::malformedProductLine() {
  QFETCH(QString, line);
  // The first line is valid, so the reported number must be that of the product line, counted from
  // 1.
  const PolicyParse parsed = ParsePolicy("users = off\n" + line + "\n");
  QVERIFY(!parsed.policy);
  QCOMPARE(parsed.line, 2);
}

void TestProducts::scanFlow() {
  StationPolicy policy;
  policy.products = {{"QVT-1*", "/p/one_ProDes.txt"}};
  policy.labelSplit = "PN/SN";
  ScanToTestFlow flow(policy);
  using A = ScanToTestFlow::Action;

  // An unknown part number is refused and nothing is selected.
  ScanToTestFlow::Step step = flow.Take("QVT-9");
  QCOMPARE(step.action, A::Refuse);
  QVERIFY(step.message.contains("QVT-9"));
  QVERIFY(!flow.AwaitsSerial());

  // A part number alone: the product, then the serial.
  step = flow.Take("QVT-100");
  QCOMPARE(step.action, A::SelectProduct);
  QCOMPARE(step.product.procedureFile, QString("/p/one_ProDes.txt"));
  QVERIFY(step.serial.isEmpty());
  QVERIFY(!flow.AwaitsSerial());  // not before the load succeeded
  // The caller reports a finished load here. Until then the flow still expects a part number,
  // whatever product it has just named.
  flow.ProductLoaded(step.partNumber);
  step = flow.Take("SN-0001");
  QCOMPARE(step.action, A::TakeSerial);
  // The same kind of text is refused as an unknown part at the end of this test; only the awaited
  // serial makes it acceptable here.
  QCOMPARE(step.serial, QString("SN-0001"));
  QCOMPARE(step.partNumber, QString("QVT-100"));

  // A whole label while a serial is awaited is a new device.
  step = flow.Take("QVT-120/SN-0002");
  QCOMPARE(step.action, A::SelectProduct);
  QCOMPARE(step.partNumber, QString("QVT-120"));
  QCOMPARE(step.serial, QString("SN-0002"));

  // An empty Enter goes back to the part number.
  step = flow.Take("");
  QCOMPARE(step.action, A::AskPart);
  QVERIFY(!flow.AwaitsSerial());
  // The flow is already back at the part number, so a second empty scan has nothing to leave and
  // is refused.
  QCOMPARE(flow.Take("").action, A::Refuse);

  // After a run the next scan is a part number again.
  flow.ProductLoaded("QVT-100");
  flow.AwaitPart();
  QCOMPARE(flow.Take("SN-0003").action, A::Refuse);
}

void TestProducts::attemptLimit_data() {
  QTest::addColumn<int>("most");
  QTest::addColumn<QString>("serial");
  QTest::addColumn<int>("before");
  QTest::addColumn<int>("attempt");
  QTest::addColumn<QString>("refusal");  // its start; empty: not refused
  // The attempt is the earlier count plus one, 40 + 1 = 41, and a limit of 0 lets it through.
  QTest::newRow("unlimited") << 0 << "SN1" << 40 << 41 << "";
  QTest::newRow("first") << 3 << "SN1" << 0 << 1 << "";
  QTest::newRow("last allowed") << 3 << "SN1" << 2 << 3 << "";
  // Three earlier attempts make this the fourth, and 4 is over 3. The row above shows that
  // reaching the limit is still allowed.
  QTest::newRow("one over") << 3 << "SN1" << 3 << 4 << "DUT SN1 has had 3 attempts; this station allows at most 3";
  QTest::newRow("one attempt, said so") << 1 << "SN1" << 1 << 2
                                        << "DUT SN1 has had 1 attempt; this station allows at most 1 per device.";
  // Without a serial the attempt is 0 whatever came before, so even a limit of 1 does not refuse
  // it.
  QTest::newRow("no serial: not counted") << 1 << "" << 5 << 0 << "";
}

void TestProducts::attemptLimit() {
  QFETCH(int, most);
  QFETCH(QString, serial);
  QFETCH(int, before);
  QFETCH(int, attempt);
  QFETCH(QString, refusal);
  StationPolicy policy;
  policy.maxAttempts = most;
  QCOMPARE(NextAttempt(serial, before), attempt);
  const QString said = AttemptRefusal(policy, serial, attempt);
  // Every string starts with an empty one, so the rows without a refusal need their own check that
  // nothing was said.
  QVERIFY2(refusal.isEmpty() ? said.isEmpty() : said.startsWith(refusal), qPrintable(said));
}

// Runs the slots under a QCoreApplication, so no display is needed. The moc include below is
// required because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestProducts)
#include "TestProducts.moc"
