// Records of an unformatted sequential file as the refinement code sees
// them: whole payloads handed to a sink or taken from a source. The owner
// of the file (the project file of the run driver) frames them; the
// helpers read and write 4-byte little-endian words inside a payload.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vek {

class RecordSink {
public:
    virtual ~RecordSink() = default;
    virtual void PutRecord(const std::string& payload) = 0;
};

class RecordSource {
public:
    virtual ~RecordSource() = default;
    // False at the end of the file or on a read error; payload undefined then.
    virtual bool GetRecord(std::string& payload) = 0;
};

// Payload builders and readers, little-endian whatever the machine.
void AppendWord(std::string& out, uint32_t v);
void AppendInt(std::string& out, int32_t v);
void AppendFloat(std::string& out, float v);
void AppendText(std::string& out, std::string_view text, std::size_t length); // blank-padded or cut
uint32_t WordAt(std::string_view payload, std::size_t offset);
int32_t IntAt(std::string_view payload, std::size_t offset);
float FloatAt(std::string_view payload, std::size_t offset);
uint32_t FloatToBits(float v);
float BitsToFloat(uint32_t bits);

} // namespace vek
