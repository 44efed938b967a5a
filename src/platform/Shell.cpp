#include "Shell.h"

#include <QDesktopServices>
#include <QFile>
#include <QUrl>

#include <cerrno>

#include "metadata/FileSystem.h"

namespace tsm::platform {

namespace {

Shell* g_shell = nullptr;

QString qtPath(const std::filesystem::path& path) {
    // The bytes of the name as the file system holds them, whatever their encoding.
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

}  // namespace

Shell& shell() {
    static QtShell desktop;
    return g_shell ? *g_shell : desktop;
}
void setShell(Shell* s) { g_shell = s; }

Result<void> QtShell::open(const std::filesystem::path& path) {
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(qtPath(path))))
        return systemError(ENOEXEC, path);
    return {};
}

Result<void> QtShell::openAddress(const QString& address) {
    if (!QDesktopServices::openUrl(QUrl(address))) return systemError(ENOEXEC, address.toStdString());
    return {};
}

Result<void> QtShell::moveToTrash(const std::filesystem::path& path) {
    QFile file(qtPath(path));
    if (!file.moveToTrash()) {
        Error e = systemError(EIO, path);
        e.description = path.string() + ": " + file.errorString().toStdString();
        return e;
    }
    return {};
}

RecordingShell::RecordingShell() : m_previous(g_shell) { g_shell = this; }
RecordingShell::~RecordingShell() {
    if (g_shell == this) g_shell = m_previous;
}

Result<void> RecordingShell::open(const std::filesystem::path& path) {
    opened.push_back(path);
    return {};
}

Result<void> RecordingShell::openAddress(const QString& address) {
    addresses.push_back(address);
    return {};
}

Result<void> RecordingShell::moveToTrash(const std::filesystem::path& path) {
    trashed.push_back(path);
    return QtShell().moveToTrash(path);
}

}  // namespace tsm::platform
