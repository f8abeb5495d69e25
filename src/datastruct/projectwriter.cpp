#include "datastruct/projectwriter.h"

#include "baselib/xmlCommon.h"

// Writers that have no text names, typed attribute values or file names
// (the binary form and the test recorders) ignore them.
void TProjectFileWriter::StartTagS(const char* /*name*/) {}

void TProjectFileWriter::AddAttribute(int /*nr*/, const TFieldValue& /*value*/) {}

void TProjectFileWriter::Serialize(int nr, const wxFileName& name)
{
    AddAttribute(nr, TFieldValue(name));
}
