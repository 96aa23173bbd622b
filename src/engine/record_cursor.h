#pragma once
// Where a data set's cursor stands among its records, and the moves of
// TDataSet over a given number of records: an empty data set is at both
// ends; Next on the last record sets the end flag and stays there; Prior on
// the first sets the beginning flag; Last sets the end flag as well.
struct TRecordCursor {
    int Cur = -1;  // index of the current record, -1 when empty
    bool Bof = true;
    bool Eof = true;

    void First(int count)
    {
        Cur = count == 0 ? -1 : 0;
        Bof = true;
        Eof = count == 0;
    }
    void Last(int count)
    {
        Cur = count - 1;
        Eof = true;
        Bof = count == 0;
    }
    void Next(int count)
    {
        if (Cur + 1 < count) {
            ++Cur;
            Bof = Eof = false;
        } else {
            Eof = true;
            Bof = count == 0;
        }
    }
    void Prior(int count)
    {
        if (Cur > 0) {
            --Cur;
            Bof = Eof = false;
        } else {
            Bof = true;
            Eof = count == 0;
        }
    }
};
