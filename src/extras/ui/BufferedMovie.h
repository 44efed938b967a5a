#pragma once
// BufferedMovie: an animation (or a still picture) read whole from a file and played from
// memory, so that no file stays open while it plays and the file may be replaced or deleted.

#include <QBuffer>
#include <QMovie>

#include <filesystem>
#include <memory>

namespace tsm::extras {

class BufferedMovie {
public:
    // Null when the file cannot be read or holds no picture that Qt can read.
    static std::unique_ptr<BufferedMovie> load(const std::filesystem::path& file);

    QMovie& movie() { return m_movie; }
    const QMovie& movie() const { return m_movie; }

private:
    explicit BufferedMovie(const QByteArray& bytes);

    QBuffer m_buffer;
    QMovie m_movie;
};

}  // namespace tsm::extras
