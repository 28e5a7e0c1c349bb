#pragma once
// The canonical form of a run on record and its SHA-256: what a certificate
// prints (and its QR code carries) so that anyone with the store can check
// that the certificate and the record still agree. The form is documented in
// docs/record-digest.md; changing it breaks every certificate already issued.

#include "run/RunRecord.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace qvt {

// One line of the canonical form: a field name and its value.
struct RecordField {
  QString name;   // "dut_serial", "row 3 Volt/Current", ...
  QString value;
};

// Every field of the run in canonical order: the header fields, then each
// row's record number and its 20 cells. Local store numbers (the run id) are
// not part of it, so a run forwarded to a shared store keeps its digest.
std::vector<RecordField> CanonicalRecordFields(const StoredRun& run);

// The UTF-8 text that is hashed: "qvt-record 1", one "name=value" line per
// header field, then one "row=" line per row with the record number and the
// 20 cells apart by TAB; every line ended by LF, with backslash, LF, CR and
// TAB in values written as \\, \n, \r and \t.
QByteArray CanonicalRecordText(const StoredRun& run);

// The fields of a canonical text as CanonicalRecordText wrote them; nullopt
// for a text of another form.
std::optional<std::vector<RecordField>> ParseCanonicalRecordText(const QByteArray& text);

// SHA-256 of CanonicalRecordText, 64 lower-case hex digits.
QByteArray RecordDigestHex(const StoredRun& run);

// "<station>/<uid>": unique across all stations, printed on every page.
QString ReportId(const RunOpening& opening);

// The name under which a certificate PDF carries the canonical text of its
// run: "record-<uid>.txt".
QString RecordAttachmentName(const QString& uid);

}  // namespace qvt
