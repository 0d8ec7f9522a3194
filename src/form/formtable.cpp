// The entry form's controls as one static table. Captions are the program's
// own texts (UTF-8 here, Windows-1251 once written out); the phrase catalogue
// composes the defect sentences from them, so a changed blank changes a
// sentence.
//
// Rows inside the checklists were laid out on a 20-pixel grid; within a row
// labels sit 2 px below the row line, check and radio boxes 1 px above it and
// edits and combo boxes 3 px above it, so that their texts share a baseline.
// The gauge and level edits of "Шаблон / Уровень" are 33 px wide: the right
// column starts at 126 in a 165 px frame, and both columns match.
#include "form/formtable.h"

#include "model/actfile.h"
#include "model/defects.h"

#include <QLatin1String>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace kv {

namespace {

using K = ControlKind;

// The pickets of a kilometre as one '|'-separated item string. Items() splits it into ten entries,
// "1" to "10". ComboBox4 and ComboBox41, the two picket boxes of the place row, share it.
constexpr const char *Pickets = "1|2|3|4|5|6|7|8|9|10";

// One row per control: name, kind, caption, item string, parent, x, y, width, height, flags. A
// null parent puts the control on the window itself. Row order matters in two ways. FindControl
// returns the first row with a given name. AppendChecklist's stable sorts also keep table order
// between controls that rank equal. The two checklists and the dispatcher panel share 8, 120, 855,
// 440; the table gives the track sheet and the dispatcher Hidden.
const ControlSpec Controls[] = {
    // Act header.
    {"Label1", K::Label, "Дата проверки:", nullptr, nullptr, 8, 32, 0, 0, NoFlags},
    {"DateEdit1", K::DateEdit, "", nullptr, nullptr, 96, 29, 81, 0, NoFlags},
    {"Label3", K::Label, "Номер околотка:", nullptr, nullptr, 184, 32, 0, 0, NoFlags},
    {"ComboBoxNO", K::SortedComboBox, "", nullptr, nullptr, 272, 29, 49, 0, NoFlags},
    {"Label2", K::Label, "Станция/перегон:", nullptr, nullptr, 330, 32, 0, 0, NoFlags},
    {"ComboBox2", K::SortedComboBox, "", nullptr, nullptr, 425, 29, 227, 0, NoFlags},
    {"Label6", K::Label, "ФИО ПД:", nullptr, nullptr, 661, 32, 0, 0, NoFlags},
    {"Edit6", K::Edit, "", nullptr, nullptr, 715, 29, 147, 0, NoFlags},
    {"Label4", K::Label, "Председатель комиссии", nullptr, nullptr, 8, 56, 0, 0, NoFlags},
    {"Edit4", K::Edit, "", nullptr, nullptr, 140, 53, 157, 0, NoFlags},
    {"Edit5", K::Edit, "", nullptr, nullptr, 296, 53, 49, 0, NoFlags},
    {"ComboBox7", K::SortedComboBox, "", nullptr, nullptr, 369, 53, 186, 0, NoFlags},
    {"Edit7", K::Edit, "", nullptr, nullptr, 554, 53, 49, 0, NoFlags},
    {"ComboBox8", K::SortedComboBox, "", nullptr, nullptr, 629, 53, 184, 0, NoFlags},
    {"Edit8", K::Edit, "", nullptr, nullptr, 813, 53, 49, 0, NoFlags},

    // Place row.
    {"Label10", K::Label, "Место:", nullptr, nullptr, 8, 88, 0, 0, NoFlags},
    {"Edit1", K::Edit, "Стр.", nullptr, nullptr, 48, 85, 252, 0, NoFlags},
    {"Label18", K::Label, "ИЛИ", nullptr, nullptr, 315, 88, 0, 0, NoFlags},
    {"SpinEdit1", K::SpinEdit, "0", nullptr, nullptr, 361, 85, 49, 0, NoFlags},
    {"Label15", K::Label, "КМ", nullptr, nullptr, 417, 88, 0, 0, NoFlags},
    {"ComboBox4", K::ComboBox, "", Pickets, nullptr, 440, 85, 41, 0, NoFlags},
    {"Label16", K::Label, "ПК", nullptr, nullptr, 488, 88, 0, 0, NoFlags},
    {"Label138", K::Label, "__", nullptr, nullptr, 506, 81, 0, 0, NoFlags},
    {"ComboBox41", K::ComboBox, "", Pickets, nullptr, 528, 85, 41, 0, NoFlags},
    {"Label161", K::Label, "ПК", nullptr, nullptr, 576, 88, 0, 0, NoFlags},
    {"Label19", K::Label, "Ответственный", nullptr, nullptr, 621, 88, 0, 0, NoFlags},
    {"ComboBox17", K::ComboBox, "ПД", ResponsibleItemsText, nullptr, 708, 85, 90, 0, NoFlags},

    // Extra-defect row below the command buttons.
    {"Label11", K::Label, "Дополнительный ", nullptr, nullptr, 5, 628, 0, 0, NoFlags},
    {"Label21", K::Label, "недостаток", nullptr, nullptr, 5, 638, 0, 0, NoFlags},
    {"ComboBox_Dop", K::ComboBox, "", nullptr, nullptr, 96, 629, 601, 0, NoFlags},
    {"Label100", K::Label, "Срок", nullptr, nullptr, 704, 628, 0, 0, NoFlags},
    {"Label101", K::Label, "исполнения", nullptr, nullptr, 704, 638, 0, 0, NoFlags},
    {"ComboBox_DD", K::ComboBox, "", DeadlineItemsText, nullptr, 768, 629, 93, 0, NoFlags},

    // The switch checklist; the work area's panels all lie at 8, 120.
    {"GroupBox_Str", K::GroupBox, "Стрелочный перевод", nullptr, nullptr, 8, 120, 855, 440, NoFlags},
    {"Image2", K::Picture, "", nullptr, "GroupBox_Str", 612, 120, 72, 77, NoFlags},

    {"GroupBox23", K::GroupBox, "Шаблон / Уровень", nullptr, "GroupBox_Str", 686, 115, 165, 231, NoFlags},
    {"Label231", K::Label, "в крестовине по боковому", nullptr, "GroupBox23", 10, 22, 0, 0, NoFlags},
    {"StdLabel5", K::Label, "Ш -", nullptr, "GroupBox23", 20, 42, 0, 0, NoFlags},
    {"Edit231", K::Edit, "", nullptr, "GroupBox23", 42, 37, 33, 0, NoFlags},
    {"StdLabel7", K::Label, "Ур -", nullptr, "GroupBox23", 100, 42, 0, 0, NoFlags},
    {"Edit232", K::Edit, "", nullptr, "GroupBox23", 126, 37, 33, 0, NoFlags},
    {"Label232", K::Label, "в крестовине по прямому", nullptr, "GroupBox23", 10, 62, 0, 0, NoFlags},
    {"Label8", K::Label, "Ш -", nullptr, "GroupBox23", 20, 82, 0, 0, NoFlags},
    {"Edit233", K::Edit, "", nullptr, "GroupBox23", 42, 77, 33, 0, NoFlags},
    {"Label9", K::Label, "Ур -", nullptr, "GroupBox23", 100, 82, 0, 0, NoFlags},
    {"Edit234", K::Edit, "", nullptr, "GroupBox23", 126, 77, 33, 0, NoFlags},
    {"Label233", K::Label, "в среднем блоке", nullptr, "GroupBox23", 10, 102, 0, 0, NoFlags},
    {"StdLabel10", K::Label, "Ш -", nullptr, "GroupBox23", 20, 122, 0, 0, NoFlags},
    {"Edit235", K::Edit, "", nullptr, "GroupBox23", 42, 117, 33, 0, NoFlags},
    {"StdLabel11", K::Label, "Ур -", nullptr, "GroupBox23", 100, 122, 0, 0, NoFlags},
    {"Edit236", K::Edit, "", nullptr, "GroupBox23", 126, 117, 33, 0, NoFlags},
    {"Label234", K::Label, "в корнях остряков", nullptr, "GroupBox23", 10, 142, 0, 0, NoFlags},
    {"StdLabel12", K::Label, "Ш -", nullptr, "GroupBox23", 20, 162, 0, 0, NoFlags},
    {"Edit237", K::Edit, "", nullptr, "GroupBox23", 42, 157, 33, 0, NoFlags},
    {"StdLabel13", K::Label, "Ур -", nullptr, "GroupBox23", 100, 162, 0, 0, NoFlags},
    {"Edit238", K::Edit, "", nullptr, "GroupBox23", 126, 157, 33, 0, NoFlags},
    {"Label235", K::Label, "в рамном блоке", nullptr, "GroupBox23", 10, 182, 0, 0, NoFlags},
    {"StdLabel14", K::Label, "Ш -", nullptr, "GroupBox23", 20, 202, 0, 0, NoFlags},
    {"Edit239", K::Edit, "", nullptr, "GroupBox23", 42, 197, 33, 0, NoFlags},
    {"StdLabel15", K::Label, "Ур -", nullptr, "GroupBox23", 100, 202, 0, 0, NoFlags},
    {"Edit2310", K::Edit, "", nullptr, "GroupBox23", 126, 197, 33, 0, NoFlags},

    {"GroupBox11", K::GroupBox, "Обточить", nullptr, "GroupBox_Str", 611, 24, 240, 89, NoFlags},
    {"CheckBox111", K::CheckBox, "накат сердечника крестовины", nullptr, "GroupBox11", 8, 19, 0, 0, NoFlags},
    {"Label113", K::Label, "накат", nullptr, "GroupBox11", 11, 42, 0, 0, NoFlags},
    {"CheckBox115", K::CheckBox, "правого", nullptr, "GroupBox11", 48, 39, 0, 0, NoFlags},
    {"CheckBox116", K::CheckBox, "левого", nullptr, "GroupBox11", 120, 39, 0, 0, NoFlags},
    {"Label111", K::Label, "остряка", nullptr, "GroupBox11", 188, 42, 0, 0, NoFlags},
    {"Label114", K::Label, "полку", nullptr, "GroupBox11", 11, 62, 0, 0, NoFlags},
    {"CheckBox112", K::CheckBox, "правого", nullptr, "GroupBox11", 48, 59, 0, 0, NoFlags},
    {"CheckBox113", K::CheckBox, "левого", nullptr, "GroupBox11", 120, 59, 0, 0, NoFlags},
    {"Label112", K::Label, "остряка", nullptr, "GroupBox11", 188, 62, 0, 0, NoFlags},

    {"GroupBox13", K::GroupBox, "Заменить", nullptr, "GroupBox_Str", 4, 24, 289, 169, NoFlags},
    {"CheckBox131", K::CheckBox, "крестовину", nullptr, "GroupBox13", 8, 19, 0, 0, NoFlags},
    {"Label13", K::Label, "рамный рельс с остряком", nullptr, "GroupBox13", 11, 42, 0, 0, NoFlags},
    {"CheckBox134", K::CheckBox, "правый", nullptr, "GroupBox13", 153, 39, 0, 0, NoFlags},
    {"CheckBox135", K::CheckBox, "левый", nullptr, "GroupBox13", 220, 39, 0, 0, NoFlags},
    {"CheckBox133", K::CheckBox, "и прилегающие рельсы", nullptr, "GroupBox13", 25, 59, 0, 0, Disabled},
    {"Label14", K::Label, "негодные брусья", nullptr, "GroupBox13", 11, 82, 0, 0, NoFlags},
    {"CheckBox132", K::CheckBox, "1", nullptr, "GroupBox13", 102, 79, 0, 0, NoFlags},
    {"CheckBox136", K::CheckBox, "2", nullptr, "GroupBox13", 138, 79, 0, 0, NoFlags},
    {"CheckBox137", K::CheckBox, "3", nullptr, "GroupBox13", 174, 79, 0, 0, NoFlags},
    {"CheckBox138", K::CheckBox, "4", nullptr, "GroupBox13", 210, 79, 0, 0, NoFlags},
    {"Label17", K::Label, "блоке", nullptr, "GroupBox13", 247, 82, 0, 0, NoFlags},
    {"CheckBox128", K::CheckBox, "стыковые соединители", nullptr, "GroupBox13", 8, 99, 0, 0, NoFlags},
    {"CheckBox129", K::CheckBox, "боковую", nullptr, "GroupBox13", 8, 119, 0, 0, NoFlags},
    {"CheckBox1210", K::CheckBox, "торцевую", nullptr, "GroupBox13", 8, 139, 0, 0, NoFlags},
    {"Label125", K::Label, "изоляцию полярного изостыка", nullptr, "GroupBox13", 91, 142, 0, 0, NoFlags},

    {"GroupBox12", K::GroupBox, "Устранить", nullptr, "GroupBox_Str", 4, 195, 277, 128, NoFlags},
    {"Label124", K::Label, "накат в корне", nullptr, "GroupBox12", 11, 22, 0, 0, NoFlags},
    {"CheckBox126", K::CheckBox, "левого", nullptr, "GroupBox12", 88, 19, 0, 0, NoFlags},
    {"CheckBox127", K::CheckBox, "правого", nullptr, "GroupBox12", 154, 19, 0, 0, NoFlags},
    {"Label123", K::Label, "остряка", nullptr, "GroupBox12", 225, 22, 0, 0, NoFlags},
    {"CheckBox122", K::CheckBox, "накат в полярных изостыках", nullptr, "GroupBox12", 8, 39, 0, 0, NoFlags},
    {"CheckBox123", K::CheckBox, "неприлегание остряка к рамному рельсу", nullptr, "GroupBox12", 8, 59, 0, 0, NoFlags},
    {"CheckBox1233", K::CheckBox, "неприлегание остряка к упорным накладкам", nullptr, "GroupBox12", 8, 79, 0, 0, NoFlags},
    {"Label121", K::Label, "провесы", nullptr, "GroupBox12", 11, 102, 0, 0, NoFlags},
    {"CheckBox124", K::CheckBox, "левого", nullptr, "GroupBox12", 64, 99, 0, 0, NoFlags},
    {"CheckBox125", K::CheckBox, "правого", nullptr, "GroupBox12", 130, 99, 0, 0, NoFlags},
    {"Label122", K::Label, "остряка", nullptr, "GroupBox12", 205, 102, 0, 0, NoFlags},

    {"GroupBox14", K::GroupBox, "Заменить / установить болт", nullptr, "GroupBox_Str", 295, 24, 314, 169, NoFlags},
    {"Label143", K::Label, "крестовины", nullptr, "GroupBox14", 11, 22, 0, 0, NoFlags},
    {"CheckBox144", K::CheckBox, "заменить", nullptr, "GroupBox14", 136, 19, 0, 0, NoFlags},
    {"CheckBox145", K::CheckBox, "установить", nullptr, "GroupBox14", 218, 19, 0, 0, NoFlags},
    {"Label144", K::Label, "правого контррельса", nullptr, "GroupBox14", 11, 42, 0, 0, NoFlags},
    {"CheckBox146", K::CheckBox, "заменить", nullptr, "GroupBox14", 136, 39, 0, 0, NoFlags},
    {"CheckBox147", K::CheckBox, "установить", nullptr, "GroupBox14", 218, 39, 0, 0, NoFlags},
    {"Label145", K::Label, "левого контррельса", nullptr, "GroupBox14", 11, 62, 0, 0, NoFlags},
    {"CheckBox1411", K::CheckBox, "заменить", nullptr, "GroupBox14", 136, 59, 0, 0, NoFlags},
    {"CheckBox1412", K::CheckBox, "установить", nullptr, "GroupBox14", 218, 59, 0, 0, NoFlags},
    {"Label146", K::Label, "правого корня остряка", nullptr, "GroupBox14", 11, 82, 0, 0, NoFlags},
    {"CheckBox148", K::CheckBox, "заменить", nullptr, "GroupBox14", 136, 79, 0, 0, NoFlags},
    {"CheckBox149", K::CheckBox, "установить", nullptr, "GroupBox14", 218, 79, 0, 0, NoFlags},
    {"Label147", K::Label, "левого корня остряка", nullptr, "GroupBox14", 11, 102, 0, 0, NoFlags},
    {"CheckBox1414", K::CheckBox, "заменить", nullptr, "GroupBox14", 136, 99, 0, 0, NoFlags},
    {"CheckBox1415", K::CheckBox, "установить", nullptr, "GroupBox14", 218, 99, 0, 0, NoFlags},
    {"Label142", K::Label, "в", nullptr, "GroupBox14", 11, 122, 0, 0, NoFlags},
    {"ComboBox141", K::ComboBox, "", "1|2|3", "GroupBox14", 23, 117, 40, 0, NoFlags},
    {"Label141", K::Label, "соединительной тяге", nullptr, "GroupBox14", 65, 122, 0, 0, NoFlags},

    {"GroupBox20", K::GroupBox, "Ступенька", nullptr, "GroupBox_Str", 283, 195, 401, 151, NoFlags},
    {"Label201", K::Label, "хвост крестовины на бок", nullptr, "GroupBox20", 11, 22, 0, 0, NoFlags},
    {"CheckBox204", K::CheckBox, "горизонтальная", nullptr, "GroupBox20", 172, 19, 0, 0, NoFlags},
    {"CheckBox205", K::CheckBox, "вертикальная", nullptr, "GroupBox20", 292, 19, 0, 0, NoFlags},
    {"Label202", K::Label, "хвост крестовины по прямому", nullptr, "GroupBox20", 11, 42, 0, 0, NoFlags},
    {"CheckBox2011", K::CheckBox, "горизонтальная", nullptr, "GroupBox20", 172, 39, 0, 0, NoFlags},
    {"CheckBox2012", K::CheckBox, "вертикальная", nullptr, "GroupBox20", 292, 39, 0, 0, NoFlags},
    {"Label203", K::Label, "корень остряка правый", nullptr, "GroupBox20", 11, 62, 0, 0, NoFlags},
    {"CheckBox206", K::CheckBox, "горизонтальная", nullptr, "GroupBox20", 172, 59, 0, 0, NoFlags},
    {"CheckBox207", K::CheckBox, "вертикальная", nullptr, "GroupBox20", 292, 59, 0, 0, NoFlags},
    {"Label204", K::Label, "корень остряка левый", nullptr, "GroupBox20", 11, 82, 0, 0, NoFlags},
    {"CheckBox2014", K::CheckBox, "горизонтальная", nullptr, "GroupBox20", 172, 79, 0, 0, NoFlags},
    {"CheckBox2015", K::CheckBox, "вертикальная", nullptr, "GroupBox20", 292, 79, 0, 0, NoFlags},
    {"Label205", K::Label, "стык рамы правый", nullptr, "GroupBox20", 11, 102, 0, 0, NoFlags},
    {"CheckBox2017", K::CheckBox, "горизонтальная", nullptr, "GroupBox20", 172, 99, 0, 0, NoFlags},
    {"CheckBox2018", K::CheckBox, "вертикальная", nullptr, "GroupBox20", 292, 99, 0, 0, NoFlags},
    {"Label206", K::Label, "стык рамы левый", nullptr, "GroupBox20", 11, 122, 0, 0, NoFlags},
    {"CheckBox208", K::CheckBox, "горизонтальная", nullptr, "GroupBox20", 172, 119, 0, 0, NoFlags},
    {"CheckBox209", K::CheckBox, "вертикальная", nullptr, "GroupBox20", 292, 119, 0, 0, NoFlags},

    {"GroupBox22", K::GroupBox, "Отрегулировать зазор", nullptr, "GroupBox_Str", 4, 325, 277, 111, NoFlags},
    {"Label221", K::Label, "в стыке рамы", nullptr, "GroupBox22", 11, 22, 0, 0, NoFlags},
    {"CheckBox222", K::CheckBox, "правый", nullptr, "GroupBox22", 125, 19, 0, 0, NoFlags},
    {"CheckBox223", K::CheckBox, "левый", nullptr, "GroupBox22", 212, 19, 0, 0, NoFlags},
    {"Label222", K::Label, "в корне остряка", nullptr, "GroupBox22", 11, 42, 0, 0, NoFlags},
    {"CheckBox225", K::CheckBox, "правый", nullptr, "GroupBox22", 125, 39, 0, 0, NoFlags},
    {"CheckBox226", K::CheckBox, "левый", nullptr, "GroupBox22", 212, 39, 0, 0, NoFlags},
    {"Label223", K::Label, "в полярном изостыке", nullptr, "GroupBox22", 11, 62, 0, 0, NoFlags},
    {"CheckBox228", K::CheckBox, "правый", nullptr, "GroupBox22", 125, 59, 0, 0, NoFlags},
    {"CheckBox229", K::CheckBox, "левый", nullptr, "GroupBox22", 212, 59, 0, 0, NoFlags},
    {"Label225", K::Label, "в хвосте крестовины", nullptr, "GroupBox22", 11, 82, 0, 0, NoFlags},
    {"CheckBox2214", K::CheckBox, "по прямому", nullptr, "GroupBox22", 125, 79, 0, 0, NoFlags},
    {"CheckBox2215", K::CheckBox, "на бок", nullptr, "GroupBox22", 212, 79, 0, 0, NoFlags},

    {"GroupBox24", K::GroupBox, "Устранить", nullptr, "GroupBox_Str", 283, 348, 262, 88, NoFlags},
    {"Label241", K::Label, "отбои", nullptr, "GroupBox24", 11, 22, 0, 0, NoFlags},
    {"CheckBox241", K::CheckBox, "1", nullptr, "GroupBox24", 70, 19, 0, 0, NoFlags},
    {"CheckBox242", K::CheckBox, "2", nullptr, "GroupBox24", 106, 19, 0, 0, NoFlags},
    {"CheckBox243", K::CheckBox, "3", nullptr, "GroupBox24", 142, 19, 0, 0, NoFlags},
    {"CheckBox244", K::CheckBox, "4", nullptr, "GroupBox24", 178, 19, 0, 0, NoFlags},
    {"Label245", K::Label, "блоков", nullptr, "GroupBox24", 215, 22, 0, 0, NoFlags},
    {"Label242", K::Label, "провесы", nullptr, "GroupBox24", 11, 42, 0, 0, NoFlags},
    {"CheckBox251", K::CheckBox, "1", nullptr, "GroupBox24", 70, 39, 0, 0, NoFlags},
    {"CheckBox252", K::CheckBox, "2", nullptr, "GroupBox24", 106, 39, 0, 0, NoFlags},
    {"CheckBox253", K::CheckBox, "3", nullptr, "GroupBox24", 142, 39, 0, 0, NoFlags},
    {"CheckBox254", K::CheckBox, "4", nullptr, "GroupBox24", 178, 39, 0, 0, NoFlags},
    {"Label246", K::Label, "блоков", nullptr, "GroupBox24", 215, 42, 0, 0, NoFlags},
    {"Label243", K::Label, "выплески", nullptr, "GroupBox24", 11, 62, 0, 0, NoFlags},
    {"CheckBox261", K::CheckBox, "1", nullptr, "GroupBox24", 70, 59, 0, 0, NoFlags},
    {"CheckBox262", K::CheckBox, "2", nullptr, "GroupBox24", 106, 59, 0, 0, NoFlags},
    {"CheckBox263", K::CheckBox, "3", nullptr, "GroupBox24", 142, 59, 0, 0, NoFlags},
    {"CheckBox264", K::CheckBox, "4", nullptr, "GroupBox24", 178, 59, 0, 0, NoFlags},
    {"Label247", K::Label, "блоков", nullptr, "GroupBox24", 215, 62, 0, 0, NoFlags},

    {"GroupBox27", K::GroupBox, "Закрепить", nullptr, "GroupBox_Str", 547, 348, 304, 88, NoFlags},
    {"Label271", K::Label, "клемные болты", nullptr, "GroupBox27", 11, 22, 0, 0, NoFlags},
    {"CheckBox271", K::CheckBox, "1", nullptr, "GroupBox27", 110, 19, 0, 0, NoFlags},
    {"CheckBox272", K::CheckBox, "2", nullptr, "GroupBox27", 146, 19, 0, 0, NoFlags},
    {"CheckBox273", K::CheckBox, "3", nullptr, "GroupBox27", 182, 19, 0, 0, NoFlags},
    {"CheckBox274", K::CheckBox, "4", nullptr, "GroupBox27", 218, 19, 0, 0, NoFlags},
    {"Label273", K::Label, "блоков", nullptr, "GroupBox27", 255, 22, 0, 0, NoFlags},
    {"Label272", K::Label, "закладные болты", nullptr, "GroupBox27", 11, 42, 0, 0, NoFlags},
    {"CheckBox281", K::CheckBox, "1", nullptr, "GroupBox27", 110, 39, 0, 0, NoFlags},
    {"CheckBox282", K::CheckBox, "2", nullptr, "GroupBox27", 146, 39, 0, 0, NoFlags},
    {"CheckBox283", K::CheckBox, "3", nullptr, "GroupBox27", 182, 39, 0, 0, NoFlags},
    {"CheckBox284", K::CheckBox, "4", nullptr, "GroupBox27", 218, 39, 0, 0, NoFlags},
    {"Label274", K::Label, "блоков", nullptr, "GroupBox27", 255, 42, 0, 0, NoFlags},
    {"CheckBox270", K::CheckBox, "заменить нетиповые стыковые болты", nullptr, "GroupBox27", 8, 59, 0, 0, NoFlags},

    // The plain-track checklist, in the same place as the switch checklist.
    {"GroupBox_Put", K::GroupBox, "Путь", nullptr, nullptr, 8, 120, 855, 440, Hidden},
    {"Image1", K::Picture, "", nullptr, "GroupBox_Put", 636, 20, 213, 412, NoFlags},
    {"Label12", K::Label, "Шаблон:  15", nullptr, "GroupBox_Put", 238, 342, 0, 0, NoFlags},
    {"Edit12", K::Edit, "", nullptr, "GroupBox_Put", 299, 337, 36, 0, NoFlags},
    {"Label333", K::Label, "Уровень", nullptr, "GroupBox_Put", 339, 342, 0, 0, NoFlags},
    {"Edit13", K::Edit, "", nullptr, "GroupBox_Put", 392, 337, 44, 0, NoFlags},
    {"CheckBox399", K::CheckBox, "Разогнать шпалы по эпюре", nullptr, "GroupBox_Put", 443, 339, 0, 0, NoFlags},

    {"GroupBox7", K::GroupBox, "Переезды", nullptr, "GroupBox_Put", 6, 24, 427, 113, NoFlags},
    {"Label71", K::Label, "Очистить", nullptr, "GroupBox7", 8, 22, 0, 0, NoFlags},
    {"CheckBox71", K::CheckBox, "желоба", nullptr, "GroupBox7", 64, 19, 0, 0, NoFlags},
    {"CheckBox72", K::CheckBox, "подходы", nullptr, "GroupBox7", 136, 19, 0, 0, NoFlags},
    {"CheckBox73", K::CheckBox, "Установить дорожные знак(и)", nullptr, "GroupBox7", 8, 39, 0, 0, NoFlags},
    {"ComboBox71", K::ComboBox, "", "1.3.1|1.3.2|2.5", "GroupBox7", 194, 37, 64, 0, Disabled},
    {"RadioBox71", K::RadioBox, "Уложить", nullptr, "GroupBox7", 8, 59, 0, 0, Ticked},
    {"CheckBox76", K::CheckBox, "плиту(ы)", nullptr, "GroupBox7", 96, 59, 0, 0, NoFlags},
    {"CheckBox78", K::CheckBox, "наружного", nullptr, "GroupBox7", 200, 59, 0, 0, Disabled},
    {"RadioBox72", K::RadioBox, "Заменить", nullptr, "GroupBox7", 8, 79, 0, 0, NoFlags},
    {"CheckBox77", K::CheckBox, "контррельс(ы)", nullptr, "GroupBox7", 96, 79, 0, 0, NoFlags},
    {"CheckBox79", K::CheckBox, "внутреннего", nullptr, "GroupBox7", 200, 79, 0, 0, Disabled},
    {"Label72", K::Label, "настила", nullptr, "GroupBox7", 304, 82, 0, 0, Disabled},
    {"Label73", K::Label, "по типовому", nullptr, "GroupBox7", 349, 82, 0, 0, NoFlags},

    {"GroupBox17", K::GroupBox, "Выправить", nullptr, "GroupBox_Put", 436, 139, 197, 90, NoFlags},
    {"CheckBox172", K::CheckBox, "в плане", nullptr, "GroupBox17", 8, 19, 0, 0, NoFlags},
    {"CheckBox171", K::CheckBox, "в профиле", nullptr, "GroupBox17", 8, 39, 0, 0, NoFlags},
    {"CheckBox173", K::CheckBox, "по уровню", nullptr, "GroupBox17", 8, 59, 0, 0, NoFlags},

    {"GroupBox31", K::GroupBox, "Заменить", nullptr, "GroupBox_Put", 236, 231, 197, 110, NoFlags},
    {"CheckBox310", K::CheckBox, "негодные шпалы", nullptr, "GroupBox31", 8, 19, 0, 0, NoFlags},
    {"CheckBox311", K::CheckBox, "сломанную подкладку", nullptr, "GroupBox31", 8, 39, 0, 0, NoFlags},
    {"Edit311", K::Edit, "1", nullptr, "GroupBox31", 160, 37, 30, 0, Disabled},
    {"CheckBox312", K::CheckBox, "аммартизационные прокладки", nullptr, "GroupBox31", 8, 59, 0, 0, NoFlags},
    {"CheckBox313", K::CheckBox, "стыковые болты", nullptr, "GroupBox31", 8, 79, 0, 0, NoFlags},

    {"GroupBox30", K::GroupBox, "Произвести", nullptr, "GroupBox_Put", 435, 24, 197, 113, NoFlags},
    {"CheckBox300", K::CheckBox, "смазку скреплений", nullptr, "GroupBox30", 8, 19, 0, 0, NoFlags},
    {"CheckBox301", K::CheckBox, "отделку балластной призмы", nullptr, "GroupBox30", 8, 39, 0, 0, NoFlags},
    {"CheckBox302", K::CheckBox, "подрезку балласта", nullptr, "GroupBox30", 8, 59, 0, 0, NoFlags},
    {"CheckBox303", K::CheckBox, "окоску", nullptr, "GroupBox30", 8, 79, 0, 0, NoFlags},

    {"GroupBox33", K::GroupBox, "Установить", nullptr, "GroupBox_Put", 6, 139, 228, 150, NoFlags},
    {"CheckBox330", K::CheckBox, "штепсельные соединители", nullptr, "GroupBox33", 8, 19, 0, 0, NoFlags},
    {"CheckBox331", K::CheckBox, "аммартизационные прокладки", nullptr, "GroupBox33", 8, 39, 0, 0, NoFlags},
    {"CheckBox333", K::CheckBox, "закладные", nullptr, "GroupBox33", 8, 59, 0, 0, NoFlags},
    {"CheckBox334", K::CheckBox, "клемные", nullptr, "GroupBox33", 8, 79, 0, 0, NoFlags},
    {"Label330", K::Label, "болты", nullptr, "GroupBox33", 101, 82, 0, 0, NoFlags},
    {"CheckBox335", K::CheckBox, "стыковые", nullptr, "GroupBox33", 8, 99, 0, 0, NoFlags},
    {"CheckBox332", K::CheckBox, "приварить соединители", nullptr, "GroupBox33", 8, 119, 0, 0, NoFlags},

    {"GroupBox32", K::GroupBox, "Закрепить", nullptr, "GroupBox_Put", 236, 139, 197, 90, NoFlags},
    {"CheckBox320", K::CheckBox, "закладные", nullptr, "GroupBox32", 8, 19, 0, 0, NoFlags},
    {"CheckBox321", K::CheckBox, "клемные", nullptr, "GroupBox32", 8, 39, 0, 0, NoFlags},
    {"Label321", K::Label, "болты", nullptr, "GroupBox32", 101, 42, 0, 0, NoFlags},
    {"CheckBox322", K::CheckBox, "стыковые", nullptr, "GroupBox32", 8, 59, 0, 0, NoFlags},

    {"GroupBox34", K::GroupBox, "Устранить", nullptr, "GroupBox_Put", 435, 231, 197, 110, NoFlags},
    {"CheckBox340", K::CheckBox, "отбои", nullptr, "GroupBox34", 8, 19, 0, 0, NoFlags},
    {"CheckBox341", K::CheckBox, "провесы", nullptr, "GroupBox34", 8, 39, 0, 0, NoFlags},
    {"CheckBox342", K::CheckBox, "выплески", nullptr, "GroupBox34", 8, 59, 0, 0, NoFlags},
    {"Label341", K::Label, "куст из", nullptr, "GroupBox34", 11, 82, 0, 0, NoFlags},
    {"ComboBox341", K::ComboBox, "", "3|4|5|6|7|8", "GroupBox34", 55, 77, 48, 0, NoFlags},
    {"Label342", K::Label, "шпал", nullptr, "GroupBox34", 107, 82, 0, 0, NoFlags},

    {"GroupBox35", K::GroupBox, "Добить", nullptr, "GroupBox_Put", 6, 291, 228, 71, NoFlags},
    {"CheckBox35", K::CheckBox, "костыли", nullptr, "GroupBox35", 8, 19, 0, 0, NoFlags},
    {"CheckBox36", K::CheckBox, "противоугоны", nullptr, "GroupBox35", 8, 39, 0, 0, NoFlags},

    // The dispatcher panel, in the same place again: the act files on the left,
    // the open act's title and counts on the right, the number entry below them.
    {"GroupBox_Disp", K::GroupBox, "Диспетчер", nullptr, nullptr, 8, 120, 855, 440, Hidden},
    {"FileListBox1", K::FileList, "", nullptr, "GroupBox_Disp", 10, 22, 330, 406, NoFlags},
    {"Label157", K::Label, "", nullptr, "GroupBox_Disp", 360, 30, 480, 20, NoFlags},
    {"Label150", K::Label, "Количество неисправностей: 0", nullptr, "GroupBox_Disp", 360, 74, 480, 18, NoFlags},
    {"Label151", K::Label, "Выполненных в срок: 0", nullptr, "GroupBox_Disp", 360, 98, 480, 18, NoFlags},
    {"Label152", K::Label, "Выполненных не в срок: 0", nullptr, "GroupBox_Disp", 360, 122, 480, 18, NoFlags},
    {"Label153", K::Label, "Выполненных: 0", nullptr, "GroupBox_Disp", 360, 146, 480, 18, NoFlags},
    {"Label154", K::Label, "Не выполненных: 0", nullptr, "GroupBox_Disp", 360, 170, 480, 18, NoFlags},
    {"Label155", K::Label, "С истёкшим сроком: 0", nullptr, "GroupBox_Disp", 360, 194, 480, 18, NoFlags},
    {"Label156", K::Label, "Ввод номеров неисправностей", nullptr, "GroupBox_Disp", 360, 250, 0, 0, Disabled},
    {"Edit155", K::Edit, "", nullptr, "GroupBox_Disp", 360, 270, 300, 24, Disabled},
    // The day the named defects were put right: reported late, they are
    // recorded on their own day, not on the day they are typed.
    {"Label158", K::Label, "Дата выполнения", nullptr, "GroupBox_Disp", 680, 250, 0, 0, Disabled},
    {"DateEdit155", K::DateEdit, "", nullptr, "GroupBox_Disp", 680, 270, 96, 24, Disabled},
};

// The form's own order: the place row as it reads (place, kilometre, pickets,
// responsible), then the checklists as they read, then the extra defect, which
// change from one place to the next; the header, filled once per act, comes last.
const char *const PlaceTabs[] = {"Edit1", "SpinEdit1", "ComboBox4", "ComboBox41", "ComboBox17"};
// The extra-defect pair, then the act header. The header part repeats HeaderControl's table below,
// DateEdit1 to Edit8, in the same order, so the header is tabbed through in field order.
const char *const LastTabs[] = {"ComboBox_Dop", "ComboBox_DD", "DateEdit1", "ComboBoxNO", "ComboBox2", "Edit6",
                                "Edit4",        "Edit5",       "ComboBox7", "Edit7",      "ComboBox8", "Edit8"};

// The kinds that take a stop in the tab order: controls the user types into, picks from or ticks.
// Labels, group boxes, pictures and the file list are left out. AppendChecklist therefore skips
// them even when they sit inside a checklist.
bool Focusable(ControlKind k)
{
    return k == ControlKind::Edit || k == ControlKind::ComboBox || k == ControlKind::SortedComboBox
        || k == ControlKind::SpinEdit || k == ControlKind::DateEdit || k == ControlKind::CheckBox
        || k == ControlKind::RadioBox;
}

// True only for a control whose direct parent is the named holder; a control with no parent never
// matches. Nesting is not followed: Edit231 lies Within GroupBox23 but not Within GroupBox_Str.
// That is why AppendChecklist visits each group box as a holder of its own.
bool Within(const ControlSpec &c, const char *parent) { return c.parent && std::strcmp(c.parent, parent) == 0; }

// A checklist in reading order: its groups from the top, those side by side
// from the left, then its own loose controls; in each, row by row, each row
// from the left. The arrows walk the sheet in the same order.
void AppendChecklist(std::vector<const char *> &out, const char *sheet)
{
    const auto reading = [](const ControlSpec *a, const ControlSpec *b) {
        // Compares text lines rather than top edges, because a check box and an edit of the same
        // row have tops 2 px apart. Comparing tops would split one row into two.
        const int la = TextLine(*a), lb = TextLine(*b);
        // The 3 px slack absorbs what TextLine leaves between kinds. Rows laid on the 20 px grid
        // differ by 20, well outside it.
        if (std::abs(la - lb) > 3)
            return la < lb;
        return a->x < b->x;
    };
    // Only group boxes placed straight on the sheet are collected here. Controls of the sheet's
    // own come after all of them.
    std::vector<const ControlSpec *> groups;
    for (const ControlSpec &c : Controls)
        if (c.kind == ControlKind::GroupBox && Within(c, sheet))
            groups.push_back(&c);
    // Groups are ordered by top edge and then left edge, not by text line. In the switch sheet,
    // GroupBox13 (x 4), GroupBox14 (295) and GroupBox11 (611) share y 24 and go left to right.
    // GroupBox23 at y 115 comes next, ahead of GroupBox12 and GroupBox20 at 195. Then come
    // GroupBox22 at 325, and GroupBox24 and GroupBox27 at 348.
    std::stable_sort(groups.begin(), groups.end(),
                     [](const ControlSpec *a, const ControlSpec *b) { return a->y != b->y ? a->y < b->y : a->x < b->x; });
    // Names of the holders whose stops are gathered, in the order they will be visited.
    std::vector<const char *> holders;
    for (const ControlSpec *g : groups)
        holders.push_back(g->name);
    // The sheet itself comes last, so its loose controls follow every group. On the track sheet,
    // Edit12, Edit13 and CheckBox399 end that checklist. The switch sheet has no focusable control
    // of its own (Image2 is a picture), so this pass adds nothing there.
    holders.push_back(sheet);
    // Each holder contributes one contiguous run of stops, so a group's controls sit together in
    // the output, never interleaved with a neighbour's.
    for (const char *holder : holders) {
        // Scans the whole table once per holder. It is reached from TabOrder's one-time build, so
        // the cost is paid once per run.
        std::vector<const ControlSpec *> stops;
        for (const ControlSpec &c : Controls)
            if (Focusable(c.kind) && Within(c, holder))
                stops.push_back(&c);
        std::stable_sort(stops.begin(), stops.end(), reading);
        for (const ControlSpec *c : stops)
            out.push_back(c->name);
    }
}

using C = CommandKind;
using Do = Command;

// One row per menu, menu item, button or panel: name, kind, the command it gives, caption, parent,
// shortcut text and flags. A menu item's parent names its menu. A context menu's parent names the
// control it belongs to (ComboBox_Dop, ListView1). Several rows give one command: Next from Dalle
// and Dalee; SwitchMode from Ak_MO, Disp_Men and Dispr; ActToWord, ActToPrinter and Guide from a
// menu item and a button each.
constexpr CommandSpec Commands[] = {
    {"Fail", C::Menu, Do::None, "  Фаил  ", nullptr, nullptr, NoFlags},
    {"New_Men", C::MenuItem, Do::NewAct, "  Новый ", "Fail", "F2", NoFlags},
    {"Otk_Fail", C::MenuItem, Do::OpenAct, "  Открыть", "Fail", "F3", NoFlags},
    {"Soh_men", C::MenuItem, Do::SaveAct, "  Сохранить", "Fail", "F4", NoFlags},
    {"Vib_Skin", C::MenuItem, Do::ChooseLook, "  Выбор Скина", "Fail", nullptr, NoFlags},
    {"Vihod", C::MenuItem, Do::Exit, "  Выход", "Fail", nullptr, NoFlags},

    {"Rezim_Men", C::Menu, Do::None, "  Режим  ", nullptr, nullptr, NoFlags},
    {"Ak_MO", C::MenuItem, Do::SwitchMode, "АКТ", "Rezim_Men", nullptr, NoFlags},
    {"Disp_Men", C::MenuItem, Do::SwitchMode, "Диспетчер", "Rezim_Men", nullptr, NoFlags},

    {"rabot", C::Menu, Do::None, "  Работа  ", nullptr, nullptr, NoFlags},
    // Enter on the keypad is "Далее" as much as Return is.
    {"Dalle", C::MenuItem, Do::Next, "  Далее", "rabot", "Return; Enter", NoFlags},
    {"V_Wd", C::MenuItem, Do::ActToWord, "  В Word", "rabot", "Ctrl+W", NoFlags},
    {"N_Prt", C::MenuItem, Do::ActToPrinter, "  На Принтер", "rabot", "Ctrl+P", NoFlags},
    {"Pred_Smotr", C::MenuItem, Do::Preview, "  Просмотр", "rabot", "Ctrl+L", NoFlags},
    {"Anal_KMO", C::MenuItem, Do::Analyse, "  Анализ актов", "rabot", nullptr, NoFlags},
    {"V_AnalKMO", C::MenuItem, Do::ReportAnalysis, "  Вывести анализ акта", "rabot", nullptr, NoFlags},
    {"V_Prosr", C::MenuItem, Do::ReportOverdue, "  Вывести с истекшим сроком", "rabot", nullptr, NoFlags},
    {"V_Pr", C::MenuItem, Do::ReportDoneLate, "  Вывести выполненные не в срок", "rabot", nullptr, NoFlags},
    {"Pois_Povtr", C::MenuItem, Do::ReportRepeats, "  Поиск повторений", "rabot", nullptr, NoFlags},
    // Enabled once a report was built in this run.
    {"Pech_Otch", C::MenuItem, Do::PrintReport, "  Печать отчёта", "rabot", nullptr, Disabled},
    {"Sroki", C::MenuItem, Do::Deadlines, "Сроки", "rabot", "F6", NoFlags},
    {"Grafiki", C::MenuItem, Do::Charts, "Графики", "rabot", "F7", NoFlags},
    {"Otm_Vvod", C::MenuItem, Do::UndoEntry, "Отменить последний ввод", "rabot", "Ctrl+Z", NoFlags},

    {"Pomos", C::Menu, Do::None, "  Помощь  ", nullptr, nullptr, NoFlags},
    {"Rukovodstvo", C::MenuItem, Do::Guide, "  Руководство пользователя", "Pomos", "F1", NoFlags},
    {"O_mne", C::MenuItem, Do::About, "  О программе", "Pomos", nullptr, NoFlags},

    // The extra defect's context menu.
    {"PopupMenu_Dop", C::Menu, Do::None, "", "ComboBox_Dop", nullptr, NoFlags},
    {"MenuItem1", C::MenuItem, Do::DeleteExtraDefect, "Удалить", "PopupMenu_Dop", nullptr, NoFlags},

    // The command buttons below the work area; the guide's picture button ends the place row.
    {"Na_Print", C::Button, Do::ActToPrinter, "На принтер", nullptr, nullptr, NoFlags},
    {"V_Word", C::Button, Do::ActToWord, "В Word", nullptr, nullptr, NoFlags},
    {"Dalee", C::Button, Do::Next, "Следующее место", nullptr, nullptr, NoFlags},
    {"Dispr", C::Button, Do::SwitchMode, "Диспетчер", nullptr, nullptr, NoFlags},
    {"Exitt", C::Button, Do::Exit, "Выход", nullptr, nullptr, NoFlags},
    {"ButtonLabel2", C::Button, Do::Guide, "", nullptr, nullptr, NoFlags},

    // The defect list over the checklists, and its context menu.
    {"Panel1", C::Panel, Do::None, "", nullptr, nullptr, Hidden},
    {"ListView1", C::Panel, Do::None, "", "Panel1", nullptr, NoFlags},
    {"ListDetail1", C::Panel, Do::None, "", "Panel1", nullptr, NoFlags},
    {"PopupMenu_L1", C::Menu, Do::None, "", "ListView1", nullptr, NoFlags},
    {"UDal_L1", C::MenuItem, Do::DeleteRow, "Удалить", "PopupMenu_L1", "Del", NoFlags},
    {"Snyat_Otm", C::MenuItem, Do::ClearMark, "Снять отметку о выполнении", "PopupMenu_L1", nullptr, NoFlags},

    // The status bar: messages, the gauge, the contact line, the clock, and
    // «Отменить» while LibreOffice or the print system runs.
    {"StatusBar1", C::Panel, Do::None, "", nullptr, nullptr, NoFlags},
    {"StatusPanel1", C::Panel, Do::None, "", "StatusBar1", nullptr, NoFlags},
    {"Gauge1", C::Panel, Do::None, "", "StatusBar1", nullptr, NoFlags},
    {"StatusPanel2", C::Panel, Do::None, " Дистанция пути: акты комиссионных осмотров", "StatusBar1", nullptr, NoFlags},
    {"StatusPanel3", C::Panel, Do::None, "", "StatusBar1", nullptr, NoFlags},
    {"CancelRun", C::Button, Do::CancelRun, "Отменить", "StatusBar1", "Esc", Hidden},
};

// A menu item or a button that gives no command would do nothing when clicked.
constexpr bool EveryItemGivesACommand()
{
    // Each row must satisfy one rule: it gives a command exactly when it is a menu item or a
    // button. The two booleans are compared for equality. A Button with Do::None fails, and so
    // does a Menu or Panel with a command. CancelRun, a Button giving Do::CancelRun, passes.
    for (const CommandSpec &c : Commands)
        if ((c.kind == C::MenuItem || c.kind == C::Button) != (c.command != Do::None))
            return false;
    return true;
}
// Evaluated at compile time over the constexpr table. A row that breaks the rule stops the build
// instead of becoming a dead click.
static_assert(EveryItemGivesACommand(), "every menu item and button names its command, menus and panels none");

} // namespace

// A view of the static table, valid for the whole run; callers walk it in table order.
std::span<const CommandSpec> FormCommands()
{
    return Commands;
}

// A linear scan that compares each ASCII name, read as Latin-1, with the requested name,
// case-sensitively; the first match wins. Only the command table is searched, so a control name
// such as "Edit1" gives nullptr.
const CommandSpec *FindCommand(QStringView name)
{
    for (const CommandSpec &c : Commands) {
        if (QLatin1String(c.name) == name)
            return &c;
    }
    // An unknown name ends here. CommandCaption turns this nullptr into a null QString.
    return nullptr;
}

// The command's caption decoded from UTF-8 with its padding blanks trimmed: "  Фаил  " gives
// "Фаил". An unknown name gives a null, empty QString.
QString CommandCaption(QStringView name)
{
    const CommandSpec *c = FindCommand(name);
    return c ? QString::fromUtf8(c->caption).trimmed() : QString();
}

// A view of the control table, valid for the whole run, in the table's own order.
std::span<const ControlSpec> FormControls()
{
    return Controls;
}

// Searches the control table only, with the same first-match, case-sensitive Latin-1 comparison as
// FindCommand. A command name such as "Dalee" gives nullptr.
const ControlSpec *FindControl(QStringView name)
{
    // A couple of hundred short names: a plain scan is quick enough and needs
    // no start-up work.
    for (const ControlSpec &c : Controls) {
        if (QLatin1String(c.name) == name)
            return &c;
    }
    return nullptr;
}

// The control's caption exactly as the table holds it, untrimmed, unlike CommandCaption.
// "Дополнительный " keeps its trailing blank and "Шаблон:  15" its double blank, so whatever
// blanks a caption carries reach the callers. An unknown name gives a null QString.
QString Caption(QStringView name)
{
    const ControlSpec *c = FindControl(name);
    return c ? QString::fromUtf8(c->caption) : QString();
}

// The '|'-separated items of a combo box. A null or empty item string gives an empty list, not the
// single empty item that splitting "" would give. Example: "3|4|5|6|7|8" gives six items, "3" to
// "8". Blanks next to a '|' would stay inside the items.
QStringList Items(const ControlSpec &ctl)
{
    if (!ctl.items || !*ctl.items)
        return {};
    return QString::fromUtf8(ctl.items).split(QLatin1Char('|'));
}

// The tab sequence: the place row, the switch checklist, the track checklist, then the extra
// defect and the header. It is built on the first call and kept in a function-local static, which
// C++ initialises once even with concurrent callers. The returned span views that vector for the
// rest of the run. Both checklists are listed whichever sheet is shown. FileListBox1, Edit155 and
// DateEdit155 of the dispatcher panel appear nowhere in it.
std::span<const char *const> TabOrder()
{
    static const std::vector<const char *> order = [] {
        // Starts from the place row exactly as written. These names are not sorted, so the list's
        // order is the tab order.
        std::vector<const char *> out(std::begin(PlaceTabs), std::end(PlaceTabs));
        // Switch sheet before track sheet. Each call appends its groups' stops first, then the
        // sheet's loose ones.
        AppendChecklist(out, "GroupBox_Str");
        AppendChecklist(out, "GroupBox_Put");
        // The hand-written tail goes last, also unsorted.
        out.insert(out.end(), std::begin(LastTabs), std::end(LastTabs));
        return out;
    }();
    return order;
}

// Turns a control's top edge into the row line its text sits on, undoing the grid offsets. Labels
// sit 2 px below it; check and radio boxes 1 px above; edits, combo boxes, spin edits and date
// edits 3 px above. In GroupBox11, Label113 (y 42), CheckBox115 and CheckBox116 (y 39) all give
// 40, so they read as one row. Other kinds keep their y.
int TextLine(const ControlSpec &c)
{
    switch (c.kind) {
    case ControlKind::Label: return c.y - 2;
    case ControlKind::CheckBox:
    case ControlKind::RadioBox: return c.y + 1;
    case ControlKind::Edit:
    case ControlKind::ComboBox:
    case ControlKind::SortedComboBox:
    case ControlKind::SpinEdit:
    case ControlKind::DateEdit: return c.y + 3;
    default: return c.y;
    }
}

// The name of the control that holds a header field, looked up by field index. The table lists the
// controls in field order. Its length is checked against HeaderField::Count at compile time, so a
// field added without its control stops the build.
QString HeaderControl(int field)
{
    static constexpr const char *controls[] = {"DateEdit1", "ComboBoxNO", "ComboBox2", "Edit6", "Edit4",
                                               "Edit5",     "ComboBox7",  "Edit7",     "ComboBox8", "Edit8"};
    static_assert(std::size(controls) == std::size_t(HeaderField::Count));
    // Debug builds stop on an index outside 0 to Count-1. Release builds go on to the check below,
    // which returns a null QString for such an index, for example -1 or Count.
    Q_ASSERT(field >= 0 && field < HeaderField::Count);
    return field >= 0 && field < HeaderField::Count ? QString::fromLatin1(controls[field]) : QString();
}

} // namespace kv
