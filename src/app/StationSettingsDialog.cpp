/*
 * Shows the station settings for editing and hands back the result, without saving anything
 * itself. The constructor fills the widgets from a copy of the settings, and Settings merges the
 * widgets back into that copy. ShowCalibrationOf picks the instrument whose calibration fields are
 * shown, and OK closes the dialog only once the server and MES entries pass their checks.
 */
#include "app/StationSettingsDialog.h"

#include "store/OpenResultStore.h"
#include "store/StoreUrl.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qvt {

// The settings are copied into settings_, which also carries what has no edit field of its own:
// the operator name, the calibrations of other instruments and the list of serials kept to
// described pacing.
StationSettingsDialog::StationSettingsDialog(const StationSettings& settings, const QString& hostName,
                                             const QString& storeLocation, QWidget* parent,
                                             const QString& serverLink)
    : QDialog(parent), settings_(settings) {
  setWindowTitle(QStringLiteral("Station Settings"));
  setObjectName(QStringLiteral("StationSettingsDialog"));
  auto* layout = new QVBoxLayout(this);
  AskDutSerialCheck = new QCheckBox(QStringLiteral("Ask for the DUT serial number at each Start"), this);
  AskDutSerialCheck->setObjectName(QStringLiteral("AskDutSerialCheck"));
  AskDutSerialCheck->setChecked(settings.askDutSerialAtStart);
  layout->addWidget(AskDutSerialCheck);
  auto* form = new QFormLayout;
  StationNameEdit = new QLineEdit(settings.stationName, this);
  StationNameEdit->setObjectName(QStringLiteral("StationNameEdit"));
  // An empty name stands for the host name, so that is shown as the placeholder; Settings still
  // returns the name as empty.
  StationNameEdit->setPlaceholderText(hostName);
  StationNameEdit->setMaxLength(64);
  form->addRow(QStringLiteral("Station name"), StationNameEdit);
  auto* store = new QLabel(storeLocation, this);
  store->setTextInteractionFlags(Qt::TextSelectableByMouse);
  store->setWordWrap(true);
  form->addRow(QStringLiteral("Result store"), store);
  ServerUrlEdit = new QLineEdit(settings.serverUrl, this);
  ServerUrlEdit->setObjectName(QStringLiteral("ServerUrlEdit"));
  ServerUrlEdit->setPlaceholderText(QStringLiteral("postgresql://user@host:5432/database (used at the next start)"));
  form->addRow(QStringLiteral("Result server"), ServerUrlEdit);
  // The row is left out when the caller has no link to describe.
  if (!serverLink.isEmpty()) {
    // How the running program reaches its server: encrypted, and checked.
    auto* link = new QLabel(serverLink, this);
    link->setObjectName(QStringLiteral("ServerLinkText"));
    link->setWordWrap(true);
    form->addRow(QStringLiteral("Server link"), link);
  }
  ServerUrlProblem = new QLabel(this);
  ServerUrlProblem->setObjectName(QStringLiteral("ServerUrlProblem"));
  ServerUrlProblem->setStyleSheet(QStringLiteral("color: #b00000"));
  ServerUrlProblem->setWordWrap(true);
  // Hidden until OK is refused because of the server address; the text is set at that point.
  ServerUrlProblem->hide();
  // The empty label lines the message up under the field it speaks of.
  form->addRow(QString(), ServerUrlProblem);
  // Where every ended run is reported to the plant (used at the next start).
  MesUrlEdit = new QLineEdit(settings.mes.url, this);
  MesUrlEdit->setObjectName(QStringLiteral("MesUrlEdit"));
  MesUrlEdit->setPlaceholderText(QStringLiteral("https://host/path (used at the next start); empty: none"));
  form->addRow(QStringLiteral("MES address"), MesUrlEdit);
  MesTokenFileEdit = new QLineEdit(settings.mes.tokenFile, this);
  MesTokenFileEdit->setObjectName(QStringLiteral("MesTokenFileEdit"));
  MesTokenFileEdit->setPlaceholderText(QStringLiteral("file holding the bearer token; empty: none"));
  form->addRow(QStringLiteral("MES token file"), MesTokenFileEdit);
  MesFolderEdit = new QLineEdit(settings.mes.folder, this);
  MesFolderEdit->setObjectName(QStringLiteral("MesFolderEdit"));
  MesFolderEdit->setPlaceholderText(QStringLiteral("drop folder, one file per run; empty: none"));
  form->addRow(QStringLiteral("MES folder"), MesFolderEdit);
  // Takes any refusal of the MES settings as a whole, so it stands below all three MES fields.
  MesProblem = new QLabel(this);
  MesProblem->setObjectName(QStringLiteral("MesProblem"));
  MesProblem->setStyleSheet(QStringLiteral("color: #b00000"));
  MesProblem->setWordWrap(true);
  MesProblem->hide();
  form->addRow(QString(), MesProblem);
  layout->addLayout(form);
  ReportAtRunEndCheck = new QCheckBox(QStringLiteral("Write a PDF report when a run ends"), this);
  ReportAtRunEndCheck->setObjectName(QStringLiteral("ReportAtRunEndCheck"));
  ReportAtRunEndCheck->setChecked(settings.reportAtRunEnd);
  layout->addWidget(ReportAtRunEndCheck);
  auto* reportForm = new QFormLayout;
  ReportTitleEdit = new QLineEdit(settings.reportTitle, this);
  ReportTitleEdit->setObjectName(QStringLiteral("ReportTitleEdit"));
  ReportTitleEdit->setMaxLength(120);
  reportForm->addRow(QStringLiteral("Report title"), ReportTitleEdit);
  ReportLogoEdit = new QLineEdit(settings.reportLogoPath, this);
  ReportLogoEdit->setObjectName(QStringLiteral("ReportLogoEdit"));
  ReportLogoEdit->setPlaceholderText(QStringLiteral("PNG or JPEG file; empty: the program's own"));
  reportForm->addRow(QStringLiteral("Report logo"), ReportLogoEdit);
  layout->addLayout(reportForm);
  auto* calibration = new QFormLayout;
  CalibrationInstrument = new QLabel(QStringLiteral("no instrument connected"), this);
  CalibrationInstrument->setObjectName(QStringLiteral("CalibrationInstrument"));
  calibration->addRow(QStringLiteral("Calibration of"), CalibrationInstrument);
  CalibrationCertificateEdit = new QLineEdit(this);
  CalibrationCertificateEdit->setObjectName(QStringLiteral("CalibrationCertificateEdit"));
  CalibrationCertificateEdit->setMaxLength(64);
  CalibrationCertificateEdit->setPlaceholderText(QStringLiteral("calibration certificate number"));
  calibration->addRow(QStringLiteral("Certificate"), CalibrationCertificateEdit);
  auto* due = new QHBoxLayout;
  CalibrationDueCheck = new QCheckBox(QStringLiteral("Due on"), this);
  CalibrationDueCheck->setObjectName(QStringLiteral("CalibrationDueCheck"));
  // Starts a year ahead, so ticking "Due on" for an instrument without a date offers a plausible
  // one. The date counts only while the box is ticked.
  CalibrationDueEdit = new QDateEdit(QDate::currentDate().addYears(1), this);
  CalibrationDueEdit->setObjectName(QStringLiteral("CalibrationDueEdit"));
  CalibrationDueEdit->setCalendarPopup(true);
  CalibrationDueEdit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
  CalibrationDueEdit->setEnabled(false);
  // Follows the tick box alone; whether an instrument is known is dealt with in ShowCalibrationOf.
  connect(CalibrationDueCheck, &QCheckBox::toggled, CalibrationDueEdit, &QWidget::setEnabled);
  due->addWidget(CalibrationDueCheck);
  due->addWidget(CalibrationDueEdit, 1);
  calibration->addRow(QString(), due);
  layout->addLayout(calibration);
  RefuseStartPastCalibrationCheck =
      new QCheckBox(QStringLiteral("Refuse Start when the instrument's calibration is past due"), this);
  RefuseStartPastCalibrationCheck->setObjectName(QStringLiteral("RefuseStartPastCalibrationCheck"));
  RefuseStartPastCalibrationCheck->setChecked(settings.refuseStartWhenCalibrationPast);
  layout->addWidget(RefuseStartPastCalibrationCheck);
  // Sets the state for no instrument, with the fields disabled. It touches all four calibration
  // widgets, so it has to come after they are made.
  ShowCalibrationOf(QString());
  ReplyPacingCheck = new QCheckBox(
      QStringLiteral("Pace loads and test starts by the instrument's replies (every field still verified)"), this);
  ReplyPacingCheck->setObjectName(QStringLiteral("ReplyPacingCheck"));
  ReplyPacingCheck->setToolTip(
      QStringLiteral("Off: the fixed sleeps after every command. On: each exchange waits for its reply, "
                     "the sleep as its deadline; an instrument that misses it goes back to the sleeps "
                     "and is kept to them."));
  ReplyPacingCheck->setChecked(settings.replyPacing);
  layout->addWidget(ReplyPacingCheck);
  auto* describedOnlyRow = new QHBoxLayout;
  DescribedOnlyList = new QLabel(this);
  DescribedOnlyList->setObjectName(QStringLiteral("DescribedOnlyList"));
  DescribedOnlyList->setWordWrap(true);
  describedOnlyRow->addWidget(DescribedOnlyList, 1);
  ClearDescribedOnlyBtn = new QPushButton(QStringLiteral("Clear"), this);
  ClearDescribedOnlyBtn->setObjectName(QStringLiteral("ClearDescribedOnlyBtn"));
  describedOnlyRow->addWidget(ClearDescribedOnlyBtn);
  layout->addLayout(describedOnlyRow);
  // Empties the list in the dialog's copy. The stored list changes only when the caller saves what
  // Settings returns, so Cancel can still drop the clearing.
  connect(ClearDescribedOnlyBtn, &QPushButton::clicked, this, [this] {
    settings_.describedPacingOnly.clear();
    ShowDescribedOnly();
  });
  // Needs both the label and the Clear button to exist.
  ShowDescribedOnly();
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  // The action role keeps this button apart from OK and Cancel: a click emits ProductsRequested
  // and leaves the dialog open.
  ProductsBtn = buttons->addButton(QStringLiteral("&Products..."), QDialogButtonBox::ActionRole);
  ProductsBtn->setObjectName(QStringLiteral("ProductsBtn"));
  ProductsBtn->setToolTip(QStringLiteral("The line's product table: which procedure a scanned part number selects"));
  connect(ProductsBtn, &QPushButton::clicked, this, &StationSettingsDialog::ProductsRequested);
  // A server address that cannot be used (or that carries a password, which
  // must never be stored) is not accepted.
  connect(buttons, &QDialogButtonBox::accepted, this, [this] {
    // An empty address means no result server and skips both checks.
    const QString text = ServerUrlEdit->text().trimmed();
    if (!text.isEmpty()) {
      const StoreUrl url = ParseStoreUrl(text);
      // The parser can also recognise other kinds of store, and those are refused here as well.
      // Its own problem text is preferred; the general one serves when the address parsed but is
      // of another kind.
      if (url.kind != StoreUrl::Kind::PostgreSql) {
        ServerUrlProblem->setText(url.problem.isEmpty()
                                      ? QStringLiteral("Not a result server address: postgresql://user@host:port/database")
                                      : url.problem);
        ServerUrlProblem->show();
        ServerUrlEdit->setFocus();
        return;
      }
      // A well-formed address can still be refused, so it is checked a second time before it is
      // accepted. Returning without accept keeps the dialog open with the text as typed.
      if (const QString refusal = StoreRefusal(text); !refusal.isEmpty()) {
        ServerUrlProblem->setText(refusal);
        ServerUrlProblem->show();
        ServerUrlEdit->setFocus();
        return;
      }
    }
    // An MES address with a user or password is never stored either.
    QString mesRefusal;
    // Called for its refusal text alone; the sinks it makes are dropped. The values come through
    // Settings, so what is checked is exactly what the caller will get, trimmed.
    MakeMessageSinks(Settings().mes, &mesRefusal);
    if (!mesRefusal.isEmpty()) {
      MesProblem->setText(mesRefusal);
      MesProblem->show();
      MesUrlEdit->setFocus();
      return;
    }
    // Reached only when no check returned early, so an accepted dialog holds entries that passed
    // all of them.
    accept();
  });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  setMinimumWidth(460);
}

// Refills the calibration fields from settings_, replacing whatever they showed for an earlier
// instrument. instrumentSerial_ then decides which entry Settings writes, so it must always match
// the fields on view. An empty serial means no instrument and disables them.
void StationSettingsDialog::ShowCalibrationOf(const QString& instrumentSerial) {
  instrumentSerial_ = instrumentSerial.trimmed();
  const bool known = !instrumentSerial_.isEmpty();
  CalibrationInstrument->setText(known ? QStringLiteral("instrument ") + instrumentSerial_
                                       : QStringLiteral("no instrument connected"));
  // A serial without an entry gives an empty one: no certificate text and the due box unticked.
  const InstrumentCalibrationEntry entry = settings_.calibrations.value(instrumentSerial_);
  CalibrationCertificateEdit->setText(entry.certificateNo);
  CalibrationDueCheck->setChecked(entry.dueDate.isValid());
  // Without a due date the date field keeps its value, as an invalid date cannot be shown.
  if (entry.dueDate.isValid()) CalibrationDueEdit->setDate(entry.dueDate);
  CalibrationCertificateEdit->setEnabled(known);
  CalibrationDueCheck->setEnabled(known);
  // Has to come after setChecked, whose toggled signal may just have enabled the date field for an
  // instrument that is not known. It also covers the case where the tick did not change and no
  // signal came.
  CalibrationDueEdit->setEnabled(known && CalibrationDueCheck->isChecked());
}

// Called again after each change to the list, so that the label and the Clear button agree with
// it.
void StationSettingsDialog::ShowDescribedOnly() {
  const QStringList& serials = settings_.describedPacingOnly;
  DescribedOnlyList->setText(serials.isEmpty()
                                 ? QStringLiteral("Kept to described pacing: none")
                                 : QStringLiteral("Kept to described pacing: %1").arg(serials.join(QStringLiteral(", "))));
  ClearDescribedOnlyBtn->setEnabled(!serials.isEmpty());
}

// Starts from the copy and overwrites what the widgets show, so fields without a widget pass
// through unchanged. It changes nothing in the dialog and can be called at any time, as the OK
// check does.
StationSettings StationSettingsDialog::Settings() const {
  StationSettings out = settings_;
  out.askDutSerialAtStart = AskDutSerialCheck->isChecked();
  out.stationName = StationNameEdit->text().trimmed();
  out.reportAtRunEnd = ReportAtRunEndCheck->isChecked();
  out.reportTitle = ReportTitleEdit->text().trimmed();
  out.reportLogoPath = ReportLogoEdit->text().trimmed();
  out.serverUrl = ServerUrlEdit->text().trimmed();
  out.mes.url = MesUrlEdit->text().trimmed();
  out.mes.tokenFile = MesTokenFileEdit->text().trimmed();
  out.mes.folder = MesFolderEdit->text().trimmed();
  out.refuseStartWhenCalibrationPast = RefuseStartPastCalibrationCheck->isChecked();
  // Without an instrument the calibration fields belong to nobody, and all stored entries stay as
  // they are.
  if (!instrumentSerial_.isEmpty()) {
    // An unticked box gives an invalid date, which stands for no due date whatever the disabled
    // field shows.
    const InstrumentCalibrationEntry entry{CalibrationCertificateEdit->text().trimmed(),
                                           CalibrationDueCheck->isChecked() ? CalibrationDueEdit->date() : QDate()};
    // A certificate without a date, or a date without a certificate, is still an entry. With both
    // empty the entry is removed, so clearing the two fields takes an instrument off the list
    // instead of leaving a blank entry behind.
    if (entry.certificateNo.isEmpty() && !entry.dueDate.isValid())
      out.calibrations.remove(instrumentSerial_);
    else
      out.calibrations.insert(instrumentSerial_, entry);
  }
  out.replyPacing = ReplyPacingCheck->isChecked();
  return out;
}

}  // namespace qvt
