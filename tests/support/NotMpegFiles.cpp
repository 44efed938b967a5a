/*
 * Builds in memory the sample files that tests take for files without MPEG audio. Small functions
 * each join hand-written header bytes with filler from content(), and filesWithoutMpegAudio()
 * pairs the results with names. The header literals go through the array overload of bytesOf,
 * which keeps embedded zero bytes; passed as a plain C string, they would end at the first zero.
 */
#include "NotMpegFiles.h"

#include "Mp3Builder.h"
#include "TestSupport.h"

namespace tsm::test {

namespace {

// Bytes that never form a frame header: no 0xFF among them.
Bytes content(std::size_t size, std::uint8_t step) {
    // The remainder keeps each byte at 0xEF or below: with step 7, index 35 gives 245 % 240 = 5. A
    // new filler must keep that limit.
    Bytes out(size);
    for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<std::uint8_t>((i * step) % 0xF0);
    return out;
}

Bytes flac() {
    return concat({bytesOf("fLaC\x80\0\0\x22"),
                   bytesOf("\x12\0\x12\0\0\0\x02\x5a\0\x02\x5a\x0a\xc4\x40\xf0\0\0\x08\x9d\x42"),
                   Bytes(14, 0x5A),
                   // A frame: its sync FF F8 is no MPEG sync with a valid layer.
                   bytesOf("\xFF\xF8\x69\x08\0\x0b\x8c"), content(3000, 7),
                   bytesOf("\xFF\xF8\x69\x08\x01\x0b\x23"), content(3000, 11)});
}

Bytes ogg() {
    Bytes page1 = bytesOf(
        "OggS\0\x02\0\0\0\0\0\0\0\0\x18\x58\x25\x69\0\0\0\0\x9a\xc9\xad\x6e"
        "\x01\x1e\x01vorbis\0\0\0\0\x01\x44\xac\0\0\0\0\0\0\x80\x38\x01\0\0\0"
        "\0\0\xb8\x01");
    Bytes page2 = bytesOf(
        "OggS\0\0\0\0\0\0\0\0\0\0\x18\x58\x25\x69\x01\0\0\0\x12\x34\x56\x78"
        "\x01\x3c\x03vorbis\x0d\0\0\0Lavf59.27.100\x01\0\0\0\x15\0\0\0"
        "encoder=Lavc libvorbis\x01");
    return concat({page1, page2, bytesOf("OggS\0\0"), content(6000, 13)});
}

Bytes wav() {
    // The data chunk's size bytes 50 11 00 00 are little-endian 0x1150 = 4432, the length passed
    // to content(); change both together.
    return concat({bytesOf("RIFF\x80\x11\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x44\xac\0\0\x88\x58"
                           "\x01\0\x02\0\x10\0data\x50\x11\0\0"),
                   content(4432, 3)});
}

Bytes jpeg() {
    // The FF 00 between the two long fillers cannot begin a frame, because a sync needs the top
    // three bits of its second byte set.
    return concat({bytesOf("\xFF\xD8\xFF\xE0\0\x10JFIF\0\x01\x01\0\0\x01\0\x01\0\0"),
                   bytesOf("\xFF\xDB\0\x43\0"), content(64, 5),
                   bytesOf("\xFF\xC0\0\x11\x08\0\x10\0\x10\x03\x01\x22\0\x02\x11\x01\x03\x11\x01"),
                   bytesOf("\xFF\xDA\0\x0c\x03\x01\0\x02\x11\x03\x11\0\x3f\0"), content(2000, 9),
                   bytesOf("\xFF\0"), content(2000, 17), bytesOf("\xFF\xD9")});
}

Bytes png() {
    return concat({bytesOf("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\x01\x2c\0\0\x01\x2c\x08\x02\0\0\0"
                           "\x1c\x2a\x3b\x4c\0\0\x10\0IDAT\x78\x9c"),
                   content(4096, 19), bytesOf("\0\0\0\0IEND\xae\x42\x60\x82")});
}

Bytes text() {
    std::string notes;
    // Plain ASCII stays below 0x80, so no byte here can start a frame sync.
    for (int i = 0; i < 100; ++i) notes += "Track " + std::to_string(i) + ": notes, not music\n";
    return toBytes(notes);
}

Bytes tagOnly() {
    return Mp3Builder().id3v2(3, {frame3("TIT2", text0("Only a tag"))}, 512).build();
}

}  // namespace

std::vector<NamedBytes> filesWithoutMpegAudio() {
    return {
        {"FLAC", flac()},
        {"Ogg Vorbis", ogg()},
        {"WAV", wav()},
        {"JPEG", jpeg()},
        {"PNG", png()},
        {"text", text()},
        {"empty", {}},
        {"an ID3v2 tag alone", tagOnly()},
        {"an ID3v2 tag and an ID3v1 record",
         concat({tagOnly(), id3v1Record(V1{.title = "Only tags", .genre = 17})})},
        {"an ID3v2 tag and zero bytes", concat({tagOnly(), Bytes(5000, 0)})},
    };
}

}  // namespace tsm::test
