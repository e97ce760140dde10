#pragma once
// What every list, add, edit and pick-list form is handed: the program globals, the prompts that
// show its messages, the data folder's table store and the registry of open forms. A form takes
// the record it works on as an argument (a code or a record number), never from a shared
// "current record".

namespace tarven {

struct Globals;
class Prompts;
class TableStore;
class OpenForms;

struct FormContext {
    Globals& globals;
    Prompts& prompts;
    TableStore& store;     // the database container of the data folder (DATALOCATION)
    OpenForms& openForms;  // the list forms open now, by form name
    TableStore* workStore =
        nullptr;  // the workstation's work tables in TEMPDIR, where a caller has them open
};

}  // namespace tarven
