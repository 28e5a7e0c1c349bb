// Linked into every test program: the ports' locks and the marks of a test
// left running live in a folder of the program's own, made before main() and
// removed at its end. A test that ends with a scripted instrument still
// testing leaves nothing behind that another test program, or a station's
// own program, would find; the qvt-run and qvt-sim processes a test starts
// inherit the folder, so they still meet the test's locks.

#include <QFile>
#include <QTemporaryDir>

namespace {

struct PrivateRuntimeFolder {
  PrivateRuntimeFolder() {
    if (!folder.isValid()) return;
    QFile::setPermissions(folder.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder.path()));
  }
  QTemporaryDir folder;
};

const PrivateRuntimeFolder privateRuntimeFolder;

}  // namespace
