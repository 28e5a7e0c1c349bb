#pragma once
// The plant's MES as a drop folder: one file per run, "<run uid>.json". A
// file is written whole under a folder of its own inside the drop folder and
// then renamed into place, so whoever watches the drop folder never sees a
// part of one; a message written again replaces its file. A drop folder that
// is missing (a share not mounted) or full keeps the messages waiting: it
// is never made here.

#include "store/MessageSink.h"

namespace qvt {

class FolderMessageSink final : public MessageSink {
 public:
  explicit FolderMessageSink(QString folder) : folder_(std::move(folder)) {}

  QString Key() const override;
  QString Shown() const override;
  Delivery Deliver(const QString& runUid, const QByteArray& body, const std::atomic<bool>& stopping) override;

  // Where a file is written before it is renamed into the drop folder.
  static QString PartialFolderName() { return QStringLiteral(".partial"); }

 private:
  QString folder_;
};

}  // namespace qvt
