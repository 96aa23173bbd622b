// The peer of the whole-process merge benchmark: Carbone merging the same
// shape as bench/make_merge_input.py's scan.rtf (20 fields and a repeated row
// of 3 fields over every row of the data) in-process, from the XML of a text
// document, without any conversion (no LibreOffice). Prints the time of the
// merge alone and writes the merged XML.
//   node bench/carbone/merge.js DIR OUTPUT     (DIR made by make_merge_input.py)
'use strict';
const fs = require('fs');
const path = require('path');
const carbone = require('carbone');

const dir = process.argv[2];
const output = process.argv[3];
if (!dir || !output) {
  console.error('usage: node merge.js DIR OUTPUT');
  process.exit(2);
}
const xml = fs.readFileSync(path.join(dir, 'carbone.xml'), 'utf8');
const data = JSON.parse(fs.readFileSync(path.join(dir, 'carbone.json'), 'utf8'));

const start = process.hrtime.bigint();
carbone.renderXML(xml, data, {}, (err, result) => {
  if (err) {
    console.error(err);
    process.exit(1);
  }
  const ms = Number(process.hrtime.bigint() - start) / 1e6;
  fs.writeFileSync(output, result);
  console.log(`carbone merge ${ms.toFixed(1)} ms, ${result.length} characters`);
});
