/*
 * Reads a picture file whole into memory and returns a movie playing from that copy, or null when
 * it cannot.
 */
#include "BufferedMovie.h"

#include <QFile>

namespace tsm::extras {

BufferedMovie::BufferedMovie(const QByteArray& bytes) {
    m_buffer.setData(bytes);
    // The movie keeps reading from m_buffer, so m_buffer must outlive it.
    m_movie.setDevice(&m_buffer);
}

std::unique_ptr<BufferedMovie> BufferedMovie::load(const std::filesystem::path& file) {
    QFile in(QFile::decodeName(QByteArray::fromStdString(file.native())));
    if (!in.open(QIODevice::ReadOnly)) return nullptr;
    std::unique_ptr<BufferedMovie> loaded(new BufferedMovie(in.readAll()));
    if (!loaded->m_movie.isValid()) return nullptr;
    return loaded;
}

}  // namespace tsm::extras
