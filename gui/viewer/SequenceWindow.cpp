#include "gui/viewer/SequenceWindow.h"

#include "core/viewer/SecondaryStructure.h"
#include "gui/services/Tables.h"
#include "gui/toolkit/FileSelector.h"
#include "gui/toolkit/Labels.h"
#include "gui/toolkit/Widgets.h"
#include "gui/viewer/GlWindow.h"
#include "gui/viewer/ViewerDialogs.h"

#include <fstream>

namespace vek {

namespace {

// Text and background colours of the structure categories (coil, helix,
// strand, turn, nucleic acid).
constexpr const char* kTextColour[5] = {"black", "white", "black", "white", "white"};
constexpr const char* kBackColour[5] = {"green", "red", "yellow", "blue", "magenta"};

bool Polymer(const ViewerChain& c) {
    return c.backboneResidueCount != 0;
}

// The residue's table index: residues 1-21, nucleotides 22-26, else 0.
int TableIndex(const ViewerResidue& r) {
    std::string name = r.residueName;
    const std::size_t blank = name.find(' ');
    if (blank != std::string::npos)
        name = name.substr(blank + 1);
    if (!name.empty() && name[0] == ' ')
        name.erase(0, 1);
    if (name.empty())
        return 0;
    int i = ResidueIndex(name.c_str());
    if (i == 0)
        i = NucleotideIndex(name.c_str(), nullptr);
    return i;
}

GtkWidget* NewResidueLabel(const char* text, const std::string& letter, const char* back) {
    GtkWidget* box = gtk_event_box_new();
    GtkWidget* label = gtk_label_new(nullptr);
    gchar* markup = g_markup_printf_escaped(
        "<span font_family=\"monospace\" size=\"10240\" weight=\"900\">%s</span>", letter.c_str());
    gtk_label_set_markup(GTK_LABEL(label), markup);
    g_free(markup);
    GdkColor colour;
    if (text && gdk_color_parse(text, &colour))
        for (GtkStateType s :
             {GTK_STATE_NORMAL, GTK_STATE_ACTIVE, GTK_STATE_PRELIGHT, GTK_STATE_SELECTED})
            gtk_widget_modify_fg(label, s, &colour);
    if (back && gdk_color_parse(back, &colour))
        for (GtkStateType s :
             {GTK_STATE_NORMAL, GTK_STATE_ACTIVE, GTK_STATE_PRELIGHT, GTK_STATE_SELECTED})
            gtk_widget_modify_bg(box, s, &colour);
    gtk_container_add(GTK_CONTAINER(box), label);
    g_object_set_data(G_OBJECT(box), "label", label);
    gtk_widget_add_events(box, GDK_BUTTON_PRESS_MASK);
    return box;
}

gboolean OnResidueLabelClicked(GtkWidget* box, GdkEventButton*, gpointer atom) {
    const int m = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(box), "whichModel"));
    const int a = GPOINTER_TO_INT(atom);
    GlWindow* w = ViewerGlWindow();
    if (!w || m < 0 || m > 4)
        return TRUE;
    const ViewerModel& model = ViewerModels[static_cast<std::size_t>(m)];
    if (a < 0 || a >= static_cast<int>(model.atoms.size()))
        return TRUE;
    CentreViewOnAtom(*w, model.atoms[static_cast<std::size_t>(a)]);
    return TRUE;
}

// The residue's key atom: its first atom named CA (amino acids) or O5'
// (nucleotides); -1 when it has none.
int KeyAtom(const ViewerModel& m, const ViewerResidue& r) {
    const char* key = TableIndex(r) <= 21 ? "CA" : "O5'";
    for (int32_t a : r.residueAtoms) {
        if (a < 0 || a >= static_cast<int>(m.atomNames.size()))
            continue;
        std::string name = LabelAtomName(m.atomNames[static_cast<std::size_t>(a)]);
        const std::size_t star = name.find('*');
        if (star != std::string::npos)
            name[star] = '\'';
        if (name == key)
            return a;
    }
    return -1;
}

void BuildSequenceChains(int m, GtkWidget* box, bool showAll) {
    const ViewerModel& model = ViewerModels[static_cast<std::size_t>(m)];
    for (const ViewerChain& c : model.chains) {
        if (!showAll && !Polymer(c))
            continue;
        GtkWidget* frame =
            NewFrameWithTitle(("Chain: " + c.chainName).c_str(), nullptr, 1.2f, false);
        gtk_frame_set_shadow_type(GTK_FRAME(frame), GTK_SHADOW_NONE);
        gtk_box_pack_start(GTK_BOX(box), frame, FALSE, FALSE, 10);
        GtkWidget* row = gtk_hbox_new(FALSE, 0);
        gtk_container_add(GTK_CONTAINER(frame), row);
        for (const ViewerResidue& r : c.chainResidues) {
            const std::string letter = ResidueLetter(r, true);
            std::string tip = r.residueName;
            const char* text = nullptr;
            const char* back = nullptr;
            if (letter != "X") {
                tip += std::string("\n") + StructureCodeName(r.structureCode);
                const int k = StructureCodeCategory(r.structureCode);
                text = kTextColour[k >= 0 && k < 5 ? k : 0];
                back = kBackColour[k >= 0 && k < 5 ? k : 0];
            } else if (!showAll) {
                continue;
            }
            GtkWidget* label = NewResidueLabel(text, letter, back);
            g_object_set_data(G_OBJECT(label), "whichModel", GINT_TO_POINTER(m));
            const int atom = KeyAtom(model, r);
            if (atom >= 0)
                g_signal_connect(label, "button-press-event", G_CALLBACK(OnResidueLabelClicked),
                                 GINT_TO_POINTER(atom));
            gtk_widget_set_tooltip_text(label, tip.c_str());
            gtk_box_pack_start(GTK_BOX(row), label, FALSE, FALSE, 0);
        }
    }
}

void OnViewNotAminoToggled(GtkToggleButton* check, gpointer m) {
    GtkWidget* box = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(check), "box2"));
    if (!box)
        return;
    DestroyChildren(box);
    BuildSequenceChains(GPOINTER_TO_INT(m), box, gtk_toggle_button_get_active(check));
    gtk_widget_show_all(box);
}

void CloseSequenceWindow(GtkWidget* dialog) {
    if (GtkWidget* viewer = ViewerWindow())
        if (g_object_get_data(G_OBJECT(viewer), "sequence_window") == dialog)
            g_object_set_data(G_OBJECT(viewer), "sequence_window", nullptr);
    gtk_widget_destroy(dialog);
}

void OnSequenceSave(GtkWidget* dialog, int m) {
    FileSelectorRequest r =
        NewSaveAsSelector(dialog, "Fasta format(*.seq)@Pir format(*.pir)", "", false);
    if (r.status != 1 || r.fileName.empty())
        return;
    std::string folder = r.directoryPath;
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    std::ofstream out(folder + r.fileName, std::ios::trunc);
    if (!out)
        return;
    const ViewerModel& model = ViewerModels[static_cast<std::size_t>(m)];
    if (r.filterIndex > 0)
        WritePirSequences(model, out);
    else
        WriteFastaSequences(model, out);
}

void OnSequenceResponse(GtkDialog* dialog, gint response, gpointer m) {
    if (response == GTK_RESPONSE_ACCEPT)
        OnSequenceSave(GTK_WIDGET(dialog), GPOINTER_TO_INT(m));
    else
        CloseSequenceWindow(GTK_WIDGET(dialog));
}

gboolean OnSequenceDelete(GtkWidget* dialog, GdkEvent*, gpointer) {
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    return TRUE;
}

// The letters of the polymer chains, waters and unknown residues left out.
std::string ChainLetters(const ViewerChain& c) {
    std::string letters;
    for (const ViewerResidue& r : c.chainResidues) {
        const std::string l = ResidueLetter(r, false);
        if (l != "X")
            letters += l;
    }
    return letters;
}

} // namespace

std::string ResidueLetter(const ViewerResidue& r, bool window) {
    if (window && r.residueType == 600)
        return "N";
    const int i = TableIndex(r);
    if (i < 1 || i > 26)
        return "X";
    const ResidueEntry* e = ResidueByCode(i);
    return e ? std::string(e->letter) : std::string("X");
}

GtkWidget* SequenceWindow() {
    GtkWidget* viewer = ViewerWindow();
    return viewer ? static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(viewer), "sequence_window"))
                  : nullptr;
}

void OpenSequenceWindow(int m) {
    GtkWidget* viewer = ViewerWindow();
    if (!viewer || m < 0 || m > 4)
        return;
    if (GtkWidget* open = SequenceWindow()) {
        gtk_window_present(GTK_WINDOW(open));
        return;
    }
    const ViewerModel& model = ViewerModels[static_cast<std::size_t>(m)];
    const std::string base = model.name.substr(model.name.find_last_of("/\\") + 1);
    GtkWidget* dialog = gtk_dialog_new();
    gtk_window_set_title(GTK_WINDOW(dialog), ("Sequence: " + base).c_str());
    gtk_window_set_transient_for(GTK_WINDOW(dialog), GTK_WINDOW(viewer));
    gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
    GtkWidget* scroll = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_container_set_border_width(GTK_CONTAINER(scroll), 4);
    gtk_widget_set_size_request(scroll, 450, 350);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroll), GTK_POLICY_AUTOMATIC,
                                   GTK_POLICY_AUTOMATIC);
    GtkWidget* content = gtk_vbox_new(FALSE, 0);
    gtk_container_set_border_width(GTK_CONTAINER(content), 5);
    gtk_scrolled_window_add_with_viewport(GTK_SCROLLED_WINDOW(scroll), content);
    gtk_box_pack_start(GTK_BOX(GTK_DIALOG(dialog)->vbox), scroll, TRUE, TRUE, 0);
    GtkWidget* check = gtk_check_button_new_with_label("View not Amino");
    gtk_box_pack_start(GTK_BOX(content), check, FALSE, FALSE, 2);
    GtkWidget* chains = gtk_vbox_new(FALSE, 0);
    gtk_box_pack_start(GTK_BOX(content), chains, TRUE, TRUE, 10);
    g_object_set_data(G_OBJECT(check), "box2", chains);
    g_object_set_data(G_OBJECT(dialog), "box2", chains);
    g_object_set_data(G_OBJECT(dialog), "not_amino", check);
    BuildSequenceChains(m, chains, false);
    g_signal_connect(check, "toggled", G_CALLBACK(OnViewNotAminoToggled), GINT_TO_POINTER(m));
    gtk_dialog_add_action_widget(GTK_DIALOG(dialog), NewImageButton("  _Export", "save.png"),
                                 GTK_RESPONSE_ACCEPT);
    gtk_dialog_add_action_widget(GTK_DIALOG(dialog), NewImageButton("_Close ", "cancel.png"),
                                 GTK_RESPONSE_CANCEL);
    gtk_button_box_set_layout(GTK_BUTTON_BOX(GTK_DIALOG(dialog)->action_area),
                              GTK_BUTTONBOX_SPREAD);
    g_signal_connect(dialog, "response", G_CALLBACK(OnSequenceResponse), GINT_TO_POINTER(m));
    g_signal_connect(dialog, "delete-event", G_CALLBACK(OnSequenceDelete), nullptr);
    g_object_set_data(G_OBJECT(viewer), "sequence_window", dialog);
    gtk_widget_show_all(dialog);
}

std::string ReadPdbId(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return "XXXX";
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.find("HEADER") == std::string::npos)
            continue;
        // The blank five characters before the end (six with the line
        // feed) comes before the four-character identifier.
        if (line.size() >= 5 && line[line.size() - 5] == ' ')
            return line.substr(line.size() - 4);
        return "XXXX";
    }
    return "XXXX";
}

void WriteFastaSequences(const ViewerModel& m, std::ostream& out) {
    const std::string id = ReadPdbId(m.name);
    for (const ViewerChain& c : m.chains) {
        if (!Polymer(c))
            continue;
        out << ">" << id << ":" << c.chainName << "|PDBID|CHAIN|SEQUENCE\n";
        const std::string letters = ChainLetters(c);
        for (std::size_t k = 0; k < letters.size(); ++k) {
            out << letters[k];
            if ((k + 1) % 80 == 0)
                out << "\n";
        }
        out << "\n";
    }
}

void WritePirSequences(const ViewerModel& m, std::ostream& out) {
    out << ">---------+----------+----------+----------+----------+\n\n";
    int count = 0;
    for (const ViewerChain& c : m.chains) {
        if (!Polymer(c))
            continue;
        for (char l : ChainLetters(c)) {
            out << l;
            ++count;
            if (count % 10 == 0)
                out << " ";
            if (count % 50 == 0) {
                out << "\n";
                count = 0;
            }
        }
    }
    out << "*\n";
}

} // namespace vek
