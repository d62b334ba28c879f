// The residue sequence of each chain of a macromolecule: one-letter codes
// coloured by secondary structure, a click centring the view on the
// residue, and the sequences written as FASTA or as ruler-and-blocks text.
#pragma once

#include <gtk/gtk.h>

#include <ostream>
#include <string>

namespace vek {

struct ViewerModel;
struct ViewerResidue;

// The one-letter code of a residue ("X" for waters and unknown names); in
// the window a nucleic-acid residue of unknown name (type 600) shows "N".
std::string ResidueLetter(const ViewerResidue& r, bool window);
// Opens the window for model m (from 0), or raises the open one.
void OpenSequenceWindow(int m);
GtkWidget* SequenceWindow();
// The four-character identifier at the end of the file's HEADER line;
// "XXXX" without one.
std::string ReadPdbId(const std::string& path);
// ">id:chain|PDBID|CHAIN|SEQUENCE" and the letters, 80 a line, per chain
// with a backbone; and the ruler, blocks of ten letters, five a line, "*".
void WriteFastaSequences(const ViewerModel& m, std::ostream& out);
void WritePirSequences(const ViewerModel& m, std::ostream& out);

} // namespace vek
