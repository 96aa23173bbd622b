#pragma once
// Printing the editing window's text as it is laid out: the document's own
// paper and margins, its pages as on the screen.
class QPrinter;
class QTextDocument;

// Gives the printer the document's paper (no printer margins: the document
// carries its own) before the print dialog is shown.
void PreparePrinter(const QTextDocument& doc, QPrinter& printer);
// Prints every page of the document on the printer.
void PrintDocument(const QTextDocument& doc, QPrinter& printer);
