// Bundles the page into OUT/index.html and OUT/assets/{app.js,app.css}: no inline script or
// style (the server's Content-Security-Policy forbids both), nothing fetched from elsewhere.
import { build } from 'esbuild';
import { copyFile, mkdir } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const out = path.resolve(process.argv[2] || path.join(here, 'dist'));
const common = { bundle: true, minify: true, legalComments: 'eof', logLevel: 'warning', absWorkingDir: here };

await mkdir(path.join(out, 'assets'), { recursive: true });
await build({ ...common, entryPoints: ['src/app.js'], outfile: path.join(out, 'assets/app.js'), format: 'iife', target: ['es2020'] });
await build({ ...common, entryPoints: ['src/app.css'], outfile: path.join(out, 'assets/app.css') });
await copyFile(path.join(here, 'src/index.html'), path.join(out, 'index.html'));
