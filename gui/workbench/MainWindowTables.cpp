// Item tables of the main window. A record: level, kind, name, label,
// tooltip, icon, handler, accelerator, data (-1 own name, -2 the window),
// sensitive, active.
#include "gui/workbench/MainWindowTables.h"

namespace vek {

namespace {
#define H(f) G_CALLBACK(f)
constexpr GCallback None = nullptr;
} // namespace

const UiItemRecord MenuBarItems[] = {
    {0, 1, "File", "_File", "File Operations", nullptr, None, nullptr, -1, 1, 0},
    {1, 1, "New", "_New", "Create a new Project", "filenew", H(NewProjectCommand), nullptr, -1, 1, 0},
    {1, 1, "Load & Go", "_Load & Go", "Load input (.vek) file and start the run", "openvek", H(FileCommand), nullptr, 0, 1, 0},
    {1, 1, "Old Project", "_Old Project", "Load Project (.bin) file", "openbin", H(FileCommand), nullptr, 1, 1, 0},
    {1, 1, "Recent Projects", "_Recent Projects", "Load 1 of 5 projects", "void", None, nullptr, -1, 1, 0},
    {2, 1, "recent1", "recent1", "Load this project", nullptr, H(OpenProjectFile), nullptr, -1, 1, 0},
    {2, 1, "recent2", "recent2", "Load this project", nullptr, H(OpenProjectFile), nullptr, -1, 1, 0},
    {2, 1, "recent3", "recent3", "Load this project", nullptr, H(OpenProjectFile), nullptr, -1, 1, 0},
    {2, 1, "recent4", "recent4", "Load this project", nullptr, H(OpenProjectFile), nullptr, -1, 1, 0},
    {2, 1, "recent5", "recent5", "Load this project", nullptr, H(OpenProjectFile), nullptr, -1, 1, 0},
    {1, 4, nullptr, nullptr, nullptr, nullptr, None, nullptr, 0, 1, 0},
    {1, 1, "Load Examples", "Load Ex_amples", "Load Example (.vek) file and start the run", "openvek", H(FileCommand), nullptr, 101, 1, 0},
    {1, 4, nullptr, nullptr, nullptr, nullptr, None, nullptr, 0, 1, 0},
    {1, 1, "Import", "_Import", "Import file", "importb", None, nullptr, -1, 1, 0},
    {2, 1, "Vek Fragment(fra)", "_Vek Fragment(*.fra)", "Vek Fragment", nullptr, H(FileCommand), nullptr, 4, 1, 0},
    {2, 1, "Pirn File(fil)", "_Pirn File(*.fil)", "Pirn File", nullptr, H(FileCommand), nullptr, 5, 1, 0},
    {2, 1, "Shelx File (ins)", "S_helx File (*.ins,*.res)", "Shelx File", nullptr, H(FileCommand), nullptr, 6, 1, 0},
    {2, 1, "PDB (pdb,ent)", "_PDB (*.pdb,*.ent)", "PDB Fragment", nullptr, H(FileCommand), nullptr, 7, 1, 0},
    {2, 1, "C.I.F. (*.cif)", "C.I.F. (*.cif)", "C.I.F format", nullptr, H(FileCommand), nullptr, 13, 1, 0},
    {2, 1, "Z-matrix ", "Z-matrix ", "Z-matrix format", nullptr, None, nullptr, -1, 1, 0},
    {3, 1, "Z-matrix cordinates (*.fhz) in Fenske-Hall standard", "Z-matrix cordinates (*.fhz) in Fenske-Hall standard",
     "Z-matrix format", nullptr, H(FileCommand), nullptr, 14, 1, 0},
    {3, 1, "Z-matrix, format (*.mop)", "Z-matrix, format (*.mop)", "Z-matrix mop format ", nullptr, H(FileCommand), nullptr, 15, 1, 0},
    {1, 1, "Export", "_Export", "File Export", "exportb", None, nullptr, -1, 0, 0},
    {2, 1, "Shelx (res)", "_Shelx (*.res)", "Shelx", nullptr, H(ExportCommand), nullptr, 1, 1, 0},
    {2, 1, "Crystals (cry)", "_Crystals (*.cry)", "Crystals", nullptr, H(ExportCommand), nullptr, 2, 1, 0},
    {2, 1, "Xtal (phs, map)", "_Xtal (*.phs, *.map)", "Xtal", nullptr, H(ExportCommand), nullptr, 3, 1, 0},
    {2, 1, "CCP4 (map)", "CCP_4 (*.map)", "CCP_4", nullptr, H(ExportCommand), nullptr, 4, 1, 0},
    {2, 1, "PDB (pdb)", "_PDB (*.pdb)", "PDB", nullptr, H(ExportCommand), nullptr, 5, 1, 0},
    {2, 1, "Pirn (fil)", "P_irn (*.fil)", "Pirn", nullptr, H(ExportCommand), nullptr, 6, 1, 0},
    {2, 1, "Postscript (ps)", "P_ostscript (*.ps)", "PostScript", nullptr, H(ExportCommand), nullptr, 7, 1, 0},
    {2, 1, "Schakal (sch)", "Sc_hakal (*.sch)", "Schakal", nullptr, H(ExportCommand), nullptr, 9, 1, 0},
    {2, 1, "Moldraw (mol)", "_Moldraw (*.mol)", "Moldraw", nullptr, H(ExportCommand), nullptr, 10, 1, 0},
    {2, 1, "XYZ format (xyz)", "_XYZ format (*.xyz)", "XYZ format", nullptr, H(ExportCommand), nullptr, 11, 1, 0},
    {2, 1, "PovRay format (pov)", "Pov_Ray format (*.pov)", "PovRay format", nullptr, H(ExportCommand), nullptr, 12, 1, 0},
    {2, 1, "C.I.F. format (*.cif)", "C.I.F. format (*.cif)", "C.I.F. format", nullptr, H(ExportCommand), nullptr, 13, 1, 0},
    {2, 1, "Z-matrix format (*.fhz)", "Z-matrix format (*.fhz)", "Z-matrix format", nullptr, H(ExportCommand), nullptr, 14, 1, 0},
    {1, 4, nullptr, nullptr, nullptr, nullptr, None, nullptr, 0, 1, 0},
    {1, 1, "Save", "_Save", "Save project file", "save", H(SaveProjectCommand), nullptr, -1, 0, 0},
    {1, 1, "Restore", "Res_tore", "Restore project file", "restore", H(RestoreProjectCommand), nullptr, -1, 1, 0},
    {1, 4, nullptr, nullptr, nullptr, nullptr, None, nullptr, 0, 1, 0},
    {1, 1, "View output file", "_View output file", "View output file", "output", H(ReportCommand), nullptr, 5, 1, 0},
    {1, 1, "Summary", "S_ummary", "Summary of results", "summary", H(ReportCommand), nullptr, 1, 0, 0},
    {1, 4, nullptr, nullptr, nullptr, nullptr, None, nullptr, 0, 1, 0},
    {1, 1, "HardCopy", "_HardCopy", "Hard Copy", "camera", H(HardCopyCommand), nullptr, -1, 1, 0},
    {1, 4, nullptr, nullptr, nullptr, nullptr, None, nullptr, 0, 1, 0},
    {1, 1, "Exit", "E_xit", "Exit Korvan", "quit", H(ExitCommand), nullptr, -1, 1, 0},
    {0, 1, "Settings", "_Settings", "Settings", nullptr, None, nullptr, -1, 1, 0},
    {1, 1, "Fonts & Colors", "_Fonts & Colors", "Select drawing colors and fonts", "font_ico", H(OnFontsAndColours), nullptr, -1, 1, 0},
    {1, 1, "Alien Programs", "_Alien Programs", "Set path for alien programs", "alien", H(ShowAlienProgramsDialog), nullptr, -1, 1, 0},
    {1, 4, nullptr, nullptr, nullptr, nullptr, None, nullptr, 0, 1, 0},
    {1, -1, "Build", "_Build", "Build", "build", None, nullptr, -1, 0, 0},
    {2, 1, "Automatic", "_Automatic", "Automatic", nullptr, H(OnAutomaticBuild), nullptr, -1, 1, 0},
    {2, 1, "Aided", "A_ided", "Aided building", nullptr, H(OnAidedBuild), nullptr, -1, 1, 0},
    {1, 1, "Plot Style", "Plot _Style", "Change the plot style of selected atoms", "plot_ico", H(OnPlotStyleDialog), nullptr, -1, 0, 0},
    {0, 1, "ViewMenu", "_View", "View using Ovix", nullptr, None, nullptr, -1, 0, 0},
    {1, 1, "Ovix", "Ovix", "Open structure in Ovix", "ovix", H(ViewStructureCommand), nullptr, -1, 1, 0},
    {0, 1, "Solve", "Solve", "Final Stage Procedures", nullptr, None, nullptr, -1, 0, 0},
    {1, 1, "MapViewer", "_MapViewer", "3D contour via Ovix", "contour", H(MapViewerCommand), nullptr, 3, 1, 0},
    {1, 1, "Contour", "_Contour", "2D contour", "2D_contour", H(ContourToolbarCommand), nullptr, 4, 1, 0},
    {1, 1, "Select among the best R% trials", "_Select among the best R% trials",
     "Recover a model among those with the best R% value", "best_trial", H(BestTrialsCommand), nullptr, -1, 1, 0},
    {1, 1, "Re-compute trial", "R_e-compute trial", "Re-compute atomic model using a previous trial.", "re-compute",
     H(OnSolveTool), nullptr, 5, 1, 0},
    {1, 1, "Develop new trials", "_Develop new trials", " Develop new trials", "new_trials", H(OnDevelopNewTrials), nullptr, -1, 1, 0},
    {1, 1, "Simulated Annealing", "_Simulated Annealing", " Start Simulated Annealing procedure", "sa", H(OnSimulatedAnnealing),
     nullptr, 0, 1, 0},
    {0, 1, "Refine", "_Refine", "Refine the structure", nullptr, None, nullptr, -1, 0, 0},
    {1, 1, "LSQ", "_LSQ", "Least Squares Refinement", "lsq1_ico", H(LeastSquaresMenuCommand), nullptr, -1, 1, 0},
    {1, 1, "LSQ info", "L_SQ info", "LSQ info", "lsqinfo_ico", H(ReportCommand), nullptr, 4, 1, 0},
    {1, 1, "Thermal Factor", "T_hermal Factor", "Delete atoms with a very high thermal factor", "thf_ani2.gif",
     H(ThermalFactorCommand), nullptr, -1, 1, 0},
    {1, 1, "Fourier", "_Fourier", "Fourier synthesis", "fourier_ico", H(OnFourierDialog), nullptr, -1, 1, 0},
    {1, 1, "Compare Atoms", "C_ompare Atoms", "Compare coords", "compare", H(CompareAtomsCommand), nullptr, -1, 0, 0},
    {0, 1, "Help", "_Help", "Help", nullptr, None, nullptr, -1, 1, 0},
    {1, 1, "Check for Updates", "Check for _Updates", "Check for updates", "checkforupdate", H(UpdateCheckCommand), nullptr, -1, 1, 0},
    {1, 1, "Content", "_Content", "Help on Content", "help_content", H(ShowHelpContent), nullptr, -1, 1, 0},
    {1, 1, "Keyboard", "_Keyboard", "Help on Keyboard", "keyb_ico", H(ShowKeyboardHelp), nullptr, -1, 1, 0},
    {1, 1, "About", "_About", "About Korvan", "info_about", H(AboutCommand), nullptr, -1, 1, 0},
};
const int MenuBarItemCount = G_N_ELEMENTS(MenuBarItems);

const char* const MenuBarDescription =
    "<ui><menubar name='MenuBar'>"
    "<menu action='File'>"
    "<menuitem action='New'/><menuitem action='Load &amp; Go'/><menuitem action='Old Project'/>"
    "<menu action='Recent Projects'><menuitem action='recent1'/><menuitem action='recent2'/>"
    "<menuitem action='recent3'/><menuitem action='recent4'/><menuitem action='recent5'/></menu>"
    "<separator/><menuitem action='Load Examples'/>"
    "<menu action='Import'><menuitem action='Vek Fragment(fra)'/><menuitem action='Pirn File(fil)'/>"
    "<menuitem action='Shelx File (ins)'/><menuitem action='PDB (pdb,ent)'/><menuitem action='C.I.F. (*.cif)'/>"
    "<menu action='Z-matrix '><menuitem action='Z-matrix cordinates (*.fhz) in Fenske-Hall standard'/>"
    "<menuitem action='Z-matrix, format (*.mop)'/></menu></menu>"
    "<menu action='Export'><menuitem action='Shelx (res)'/><menuitem action='Crystals (cry)'/>"
    "<menuitem action='Xtal (phs, map)'/><menuitem action='CCP4 (map)'/><menuitem action='PDB (pdb)'/>"
    "<menuitem action='Pirn (fil)'/><menuitem action='Postscript (ps)'/><menuitem action='Schakal (sch)'/>"
    "<menuitem action='Moldraw (mol)'/><menuitem action='XYZ format (xyz)'/><menuitem action='PovRay format (pov)'/>"
    "<menuitem action='C.I.F. format (*.cif)'/><menuitem action='Z-matrix format (*.fhz)'/></menu>"
    "<separator/><menuitem action='Save'/><menuitem action='Restore'/>"
    "<separator/><menuitem action='View output file'/><menuitem action='Summary'/>"
    "<separator/><menuitem action='HardCopy'/><separator/><menuitem action='Exit'/>"
    "</menu>"
    "<menu action='Settings'><menuitem action='Fonts &amp; Colors'/><menuitem action='Alien Programs'/><separator/>"
    "<menu action='Build'><menuitem action='Automatic'/><menuitem action='Aided'/></menu>"
    "<menuitem action='Plot Style'/></menu>"
    "<menu action='ViewMenu'><menuitem action='Ovix'/></menu>"
    "<menu action='Solve'><menuitem action='MapViewer'/><menuitem action='Contour'/>"
    "<menuitem action='Select among the best R% trials'/><menuitem action='Re-compute trial'/>"
    "<menuitem action='Develop new trials'/><menuitem action='Simulated Annealing'/></menu>"
    "<menu action='Refine'><menuitem action='LSQ'/><menuitem action='LSQ info'/><menuitem action='Thermal Factor'/>"
    "<menuitem action='Fourier'/><menuitem action='Compare Atoms'/></menu>"
    "<menu action='Help'><menuitem action='Check for Updates'/><menuitem action='Content'/>"
    "<menuitem action='Keyboard'/><menuitem action='About'/></menu>"
    "</menubar></ui>";

namespace {

const UiItemRecord MainItems[] = {
    {0, 1, "Exit", "E_xit", "Exit Korvan", "quit", H(ExitCommand), nullptr, -1, 1, 0},
    {0, 1, "New", "_New", "Create a new Project", "filenew", H(NewProjectCommand), nullptr, -1, 1, 0},
    {0, 1, "Load", "Load", "Load input (.vek) file and start the run", "openvek", H(FileCommand), nullptr, 0, 1, 0},
    {0, 1, "Old Project", "_Old Project", "Load Project (.bin) file", "openbin", H(FileCommand), nullptr, 1, 1, 0},
    {0, 1, "Save", "_Save", "Save project file", "save", H(SaveProjectCommand), nullptr, -1, 0, 0},
    {0, 1, "Restore", "Res_tore", "Restore project file", "restore", H(RestoreProjectCommand), nullptr, -1, 1, 0},
    {0, 4, nullptr, nullptr, nullptr, nullptr, None, nullptr, 0, 1, 0},
    {0, 1, "View", "Ovix", "Open structure in Ovix", "ovix", H(ViewStructureCommand), nullptr, -1, 0, 0},
    {0, 3, "LabTog", "LabTog", "Labels On/Off", "labon", H(OnLabelsToggled), nullptr, -1, 0, 0},
    {0, 1, "Map viewer", "contour", "Map viewer", "contour", H(MapViewerCommand), nullptr, -1, 0, 0},
    {0, 1, "contour", "contour", "2D contour", "2D_contour", H(ContourToolbarCommand), nullptr, -1, 0, 0},
    {0, -1, "terminal", "terminal", "interactive shell", "terminal", H(TerminalCommand), nullptr, -1, 0, 0},
};

const UiItemRecord FourItems[] = {
    {0, 50, "iconFour", "iconFour", "Info", "fourier", None, nullptr, 0, 1, 0},
    {0, 12, "labelManage new peaks ", "Manage new peaks ", nullptr, nullptr, None, nullptr, 0, 1, 0},
    {0, 4, nullptr, nullptr, nullptr, nullptr, None, nullptr, 0, 1, 0},
    {0, 101, "FourDist", "FourDist", "Info on selected atoms", "who", H(PickToolCommand), nullptr, -1, 1, 0},
    {0, 1, "Plot Style", "Plot _Style", "Change the plot style of selected atoms", "plot_ico", H(OnPlotStyleDialog), nullptr, -1, 0, 0},
    {0, 3, "LabTogF", "LabTogF", "Labels On/Off", "labon", H(OnLabelsToggled), nullptr, -1, 1, 0},
    {0, 101, "Change species", "Change species", "Change species", "relabel", H(PickToolCommand), nullptr, -1, 1, 0},
    {0, 80, "expanderFour", nullptr, nullptr, nullptr, None, nullptr, 0, 1, 0},
    {0, 7, "Back", "Back", "Back to Main Toolbar.", "back", H(OnPeaksBack), nullptr, 0, 1, 0},
};

const UiItemRecord IdroItems[] = {
    {0, 50, "iconIdro", "iconIdro", "Info", "fourier", None, nullptr, 0, 1, 0},
    {0, 12, "Manage new peaks ", "Manage new peaks ", nullptr, nullptr, None, nullptr, 0, 1, 0},
    {0, 4, nullptr, nullptr, nullptr, nullptr, None, nullptr, 0, 1, 0},
    {0, 101, "FourDist", "FourDist", "Info on selected atoms", "who", H(PickToolCommand), nullptr, -1, 1, 0},
    {0, 1, "Plot Style", "Plot _Style", "Change the plot style of selected atoms", "plot_ico", H(OnPlotStyleDialog), nullptr, -1, 0, 0},
    {0, 3, "LabTogH", "LabTogH", "Labels On/Off", "labon", H(OnLabelsToggled), nullptr, -1, 1, 0},
    {0, 101, "Accept hydrogen", "Accept hydrogen", "Accept hydrogen", "ok_idrogeni", H(PickToolCommand), nullptr, -1, 1, 0},
    {0, 80, "expanderHydro", nullptr, nullptr, nullptr, None, nullptr, 0, 1, 0},
    {0, 7, "Back", "Back", "Back to Main Toolbar.", "back", H(OnPeaksBack), nullptr, 1, 1, 0},
};

const UiItemRecord ContourItems[] = {
    {0, 50, "iconCont", "iconCont", nullptr, "2D_contour", None, nullptr, 0, 1, 0},
    {0, 12, "labelCont", "Map contour", nullptr, nullptr, None, nullptr, 0, 1, 0},
    {0, 4, nullptr, nullptr, nullptr, nullptr, None, nullptr, 0, 1, 0},
    {0, 1, "Set Levels", "Set Levels", "Set Levels", "levels", H(ContourDialogCommand), nullptr, 1, 1, 0},
    {0, 1, "Set Limits", "Set Limits", "Set Limits & drawing Resolution", "contour_limiti", H(ContourDialogCommand), nullptr, 2, 1, 0},
    {0, 1, "ModelCont", "Model", "Model On/Off", "modelcont", H(ModelStyleCommand), nullptr, -1, 1, 0},
    {0, 3, "CellOnC", "CellOnC", "Cell On/Off", "cellon", H(OnCellToggled), nullptr, -1, 1, 0},
    {0, 4, nullptr, nullptr, nullptr, nullptr, None, nullptr, 0, 1, 0},
    {0, 1, "Zoom In", "Zoom In", "Zoom In", "zoom_in", H(ContourViewCommand), nullptr, 15, 1, 0},
    {0, 1, "Zoom Out", "Zoom Out", "Zoom Out", "zoom_out", H(ContourViewCommand), nullptr, 16, 1, 0},
    {0, 1, "Reset View", "Reset View", "Reset the View", "zoom_normal", H(ContourViewCommand), nullptr, 17, 1, 0},
    {0, 4, nullptr, nullptr, nullptr, nullptr, None, nullptr, 0, 1, 0},
    {0, 1, "Normal to a", nullptr, "Normal to a", "alonga", H(ContourViewCommand), nullptr, 21, 1, 0},
    {0, 1, "Normal to b", nullptr, "Normal to b", "alongb", H(ContourViewCommand), nullptr, 22, 1, 0},
    {0, 1, "Normal to c", nullptr, "Normal to c", "alongc", H(ContourViewCommand), nullptr, 23, 1, 0},
    {0, 1, "Previous Section", "Previous Section", "Previous Section", "prev_layer", H(ChangeSection), nullptr, 0, 1, 0},
    {0, 1, "Next Section", "Next Section", "Next Section", "next_layer", H(ChangeSection), nullptr, 2, 1, 0},
    {0, 1, "Multi Section", "Multi Section", "Display many sections", "multi_layer", H(ContourDialogCommand), nullptr, 3, 1, 0},
    {0, 3, "Grid On/Off", "Grid On/Off", "Grid On/Off", "gridon", H(OnGridToggled), nullptr, -1, 1, 0},
    {0, 4, nullptr, nullptr, nullptr, nullptr, None, nullptr, 0, 1, 0},
    {0, 1, "InfoCont", "Info", "About the Contour routine", "info_about", H(ContourCreditsCommand), nullptr, -2, 1, 0},
    {0, 80, "expanderCont", nullptr, nullptr, nullptr, None, nullptr, 0, 1, 0},
    {0, 7, "Back", "Back", "Back to Main Toolbar.", "back", H(OnContourBack), nullptr, 0, 1, 0},
};

const UiItemRecord RunItems[] = {
    {0, 50, "iconRun", "iconRun", nullptr, "go", None, nullptr, 0, 1, 0},
    {0, 4, nullptr, nullptr, nullptr, nullptr, None, nullptr, 0, 1, 0},
    {0, 12, "labelRun", "Info: ", nullptr, nullptr, None, nullptr, 0, 1, 0},
    {0, 52, "entry", "entry", nullptr, nullptr, None, nullptr, 0, 1, 0},
    {0, 80, "expanderRun", nullptr, nullptr, nullptr, None, nullptr, 0, 1, 0},
};

const UiItemRecord G1Items[] = {
    {0, 50, "iconG1", "iconG1", nullptr, "void", None, nullptr, 0, 1, 0},
    {0, 4, nullptr, nullptr, nullptr, nullptr, None, nullptr, 0, 1, 0},
    {0, 12, "labelG1", " ", nullptr, nullptr, None, nullptr, 0, 1, 0},
    {0, 13, "entryG1", "entryG1", nullptr, nullptr, None, nullptr, 0, 1, 0},
    {0, 5, "spinG1", "spinG1", nullptr, "3, 1.5, 0.85, 4, 0.05, 1", H(PickSpinChanged), nullptr, 0, 1, 0},
    {0, 50, "iconG1b", "iconG1b", nullptr, "void", None, nullptr, 0, 0, 0},
    {0, 80, "expanderG1", nullptr, nullptr, nullptr, None, nullptr, 0, 1, 0},
    {0, 47, "icon_cest", "icon_cest", "Click on safe to restore hidden labels", "cassaforte_chiusa,cassaforte_aperta.png",
     H(OnSafeEvent), nullptr, 0, 1, 0},
    {0, 7, "Close Polygon", "Close Polygon", "Close Polygon", "closep", H(OnClosePolygon), nullptr, 0, 1, 0},
    {0, 7, "Ok", "Ok", "OK", "ok", H(OnPickOk), nullptr, 0, 1, 0},
    {0, 7, "BackG1", "Back", "Back to previous toolbar", "back", H(OnPickBack), nullptr, 0, 1, 0},
};

const UiItemRecord Run2Items[] = {
    {0, 50, "iconRun2", "iconRun2", nullptr, "go", None, nullptr, 0, 1, 0},
    {0, 4, nullptr, nullptr, nullptr, nullptr, None, nullptr, 0, 1, 0},
    {0, 12, "labelRun2", "Info: ", nullptr, nullptr, None, nullptr, 0, 1, 0},
    {0, 52, "entryRun2", "entryRun2", nullptr, nullptr, None, nullptr, 0, 1, 0},
    {0, 80, "expander", nullptr, nullptr, nullptr, None, nullptr, 0, 1, 0},
    {0, 1, "ovix", "ovix", "open viewer", "viewmol", H(ViewStructureCommand), nullptr, 11, 1, 0},
    {0, 7, "Skip", "Skip", "Skip to the next run", "nextgr", H(RunActionCommand), nullptr, 1, 1, 0},
    {0, 7, "SkiporStop", "Stop", "Stop the procedure", "stopr", H(RunActionCommand), nullptr, 2, 1, 0},
};

#define TB(name, items) "<ui><toolbar name='" name "'>" items "</toolbar></ui>"
#define TI(a) "<toolitem action='" a "'/>"
#define SEP "<separator/>"

} // namespace

const ToolbarTable Toolbars[7] = {
    {"toolbar_main", MainItems, G_N_ELEMENTS(MainItems),
     TB("toolbar_main", TI("Exit") TI("New") TI("Load") TI("Old Project") TI("Save") TI("Restore") SEP TI("View")
                            TI("LabTog") TI("Map viewer") TI("contour") TI("terminal"))},
    {"toolbar_four", FourItems, G_N_ELEMENTS(FourItems),
     TB("toolbar_four", TI("iconFour") TI("labelManage new peaks ") SEP TI("FourDist") TI("Plot Style") TI("LabTogF")
                            TI("Change species") TI("expanderFour") TI("Back"))},
    {"toolbar_idro", IdroItems, G_N_ELEMENTS(IdroItems),
     TB("toolbar_idro", TI("iconIdro") TI("Manage new peaks ") SEP TI("FourDist") TI("Plot Style") TI("LabTogH")
                            TI("Accept hydrogen") TI("expanderHydro") TI("Back"))},
    {"toolbar_contour", ContourItems, G_N_ELEMENTS(ContourItems),
     TB("toolbar_contour", TI("iconCont") TI("labelCont") SEP TI("Set Levels") TI("Set Limits") TI("ModelCont")
                               TI("CellOnC") SEP TI("Zoom In") TI("Zoom Out") TI("Reset View") SEP TI("Normal to a")
                                   TI("Normal to b") TI("Normal to c") TI("Previous Section") TI("Next Section")
                                       TI("Multi Section") TI("Grid On/Off") SEP TI("InfoCont") TI("expanderCont")
                                           TI("Back"))},
    {"toolbar_run", RunItems, G_N_ELEMENTS(RunItems),
     TB("toolbar_run", TI("iconRun") SEP TI("labelRun") TI("entry") TI("expanderRun"))},
    {"toolbar_g1", G1Items, G_N_ELEMENTS(G1Items),
     TB("toolbar_g1", TI("iconG1") SEP TI("labelG1") TI("entryG1") TI("spinG1") TI("iconG1b") TI("expanderG1")
                          TI("icon_cest") TI("Close Polygon") TI("Ok") TI("BackG1"))},
    {"toolbar_run2", Run2Items, G_N_ELEMENTS(Run2Items),
     TB("toolbar_run2", TI("iconRun2") SEP TI("labelRun2") TI("entryRun2") TI("expander") TI("ovix") TI("Skip")
                            TI("SkiporStop"))},
};

} // namespace vek
