#!/usr/bin/env python3
"""Writes the input of the whole-process merge benchmark into a folder:

  scan.rtf      an RTF template with 20 fields (variables V01..V20) and a SCAN
                over the data set A with 3 fields a row
  rows.tsv      the data set for --data A=rows.tsv: a typed header and ROWS rows
                (a string, a currency amount, a date)
  vars.txt      the --var arguments, one a line
  carbone.xml   the same shape for the Carbone peer (bench/carbone/merge.js)
  carbone.json  its data: the 20 values and the rows

usage: bench/make_merge_input.py DIR [ROWS]   (ROWS: 100000 unless given)
"""
import json
import os
import sys


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    out = sys.argv[1]
    rows = int(sys.argv[2]) if len(sys.argv) == 3 else 100000
    os.makedirs(out, exist_ok=True)
    names = ["V%02d" % i for i in range(1, 21)]
    values = {n: "Valore_del_campo_%s" % n for n in names}  # no blanks: --var arguments as they are

    head = "".join("\\pard %s: \\\\%s\\\\\\par\r\n" % (n, n) for n in names)
    with open(os.path.join(out, "scan.rtf"), "w", newline="", encoding="ascii") as f:
        f.write("{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}}\r\n"
                "\\f0\\fs20 " + head +
                "\\pard Elenco\\par\r\n"
                "\\\\SCAN(A)\\\\\\par\r\n"
                "\\pard \\\\A.NOME\\\\\\tab \\\\A.IMPORTO\\\\\\tab \\\\A.SCADENZA\\\\\\par\r\n"
                "\\\\ENDSCAN\\\\\\par\r\n"
                "\\pard Fine\\par\r\n}")
    with open(os.path.join(out, "vars.txt"), "w", encoding="utf-8") as f:
        for n in names:
            f.write("%s=%s\n" % (n, values[n]))

    data_rows = []
    with open(os.path.join(out, "rows.tsv"), "w", newline="", encoding="utf-8") as f:
        f.write("NOME\tIMPORTO:currency\tSCADENZA:date\n")
        for i in range(rows):
            nome = "Contribuente numero %d" % i
            importo = "%d.%02d" % (i % 100000, i % 100)
            day = 1 + i % 28
            month = 1 + (i // 28) % 12
            scadenza = "2025-%02d-%02d" % (month, day)
            f.write("%s\t%s\t%s\n" % (nome, importo, scadenza))
            data_rows.append({"nome": nome, "importo": float(importo), "scadenza": scadenza})

    # Carbone: the same 20 fields and a repeated row of 3 fields, in the XML of
    # a text document (what Carbone merges inside a .odt or .docx).
    head_xml = "".join("<text:p>%s: {d.%s}</text:p>" % (n, n) for n in names)
    with open(os.path.join(out, "carbone.xml"), "w", encoding="utf-8") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?><office:document-content '
                'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
                'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"><office:body><office:text>' +
                head_xml + "<text:p>Elenco</text:p>"
                "<text:p>{d.rows[i].nome}<text:tab/>{d.rows[i].importo}<text:tab/>{d.rows[i].scadenza}</text:p>"
                "<text:p>{d.rows[i+1].nome}<text:tab/>{d.rows[i+1].importo}<text:tab/>{d.rows[i+1].scadenza}</text:p>"
                "<text:p>Fine</text:p></office:text></office:body></office:document-content>")
    with open(os.path.join(out, "carbone.json"), "w", encoding="utf-8") as f:
        json.dump(dict(values, rows=data_rows), f)


if __name__ == "__main__":
    main()
