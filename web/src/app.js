// The page: the calculation window's inputs, picks and results, the design sweep, the report
// and case files, all computed by vilo-server so that every figure is the desktop's.
import * as api from './api.js';
import { TEXTS, fill, initialLanguage } from './texts.js';
import { renderChart } from './chart.js';
import { byId, clear, el, downloadBlob, convertSeparator } from './dom.js';

const INPUT_KEYS = ['indoor_temp', 'moisture_supplement', 'length', 'width', 'concrete_thickness', 'insulation_thickness'];
const PICK_KINDS = ['city', 'concrete', 'insulation', 'soil', 'floor'];
const RESULT_KEYS = [
  'total_resistance', 'equivalent_thickness', 'u0', 'ground_temp', 'ground_vapour_content',
  'concrete_top_temp', 'concrete_top_vapour_content', 'concrete_top_rh', 'july_rh', 'delta_t',
];
const RESULT_UNITS = {
  total_resistance: 'm²K/W', equivalent_thickness: 'm', u0: '–', ground_temp: '°C', ground_vapour_content: 'g/m³',
  concrete_top_temp: '°C', concrete_top_vapour_content: 'g/m³', concrete_top_rh: '%', july_rh: '%', delta_t: '°C',
};
// The design window's sweep variables and the range each starts with (full stop).
const DESIGN_DEFAULTS = {
  insulation_thickness: ['0', '0.4'], concrete_thickness: ['0.05', '0.4'], width: ['5', '30'],
  indoor_temp: ['10', '30'], moisture_supplement: ['0', '8'],
};
const STORAGE_KEY = 'vilo.language';

const state = {
  lang: 'en',
  tables: null, // kind -> {table, caption, columns, rows}
  etag: '',
  ranges: Object.fromEntries(Object.entries(DESIGN_DEFAULTS).map(([k, v]) => [k, [...v]])),
  variable: 'insulation_thickness',
  lastResults: null,
  lastDesign: null,
  lastCalculated: '',
  tablesChangedSince: false,
  busy: 0,
  events: null,
};

const t = () => TEXTS[state.lang];
const separator = () => (state.lang === 'sv' ? ',' : '.');

function storedLanguage() {
  try {
    return localStorage.getItem(STORAGE_KEY);
  } catch {
    return null;
  }
}

function storeLanguage(lang) {
  try {
    localStorage.setItem(STORAGE_KEY, lang);
  } catch {
    // Private windows may refuse storage; the choice then lasts for this visit.
  }
}

// ---- building the form --------------------------------------------------------------------

function fieldRow(id, labelText, control, extraDescribedBy = []) {
  const error = el('p', { id: `${id}-error`, class: 'field-error', hidden: '' });
  control.id = id;
  control.setAttribute('aria-describedby', [`${id}-error`, ...extraDescribedBy].join(' '));
  return el('div', { class: 'field', id: `${id}-row` }, [el('label', { for: id }, labelText), control, error]);
}

function buildInputs(values) {
  const rows = byId('input-rows');
  clear(rows);
  for (const key of t().inputOrder) {
    const input = el('input', { type: 'text', inputmode: 'decimal', autocomplete: 'off', spellcheck: 'false' });
    input.value = values[key] ?? '';
    rows.append(fieldRow(key, t().inputs[key], input, ['decimal-note']));
  }
}

function buildPicks(values) {
  const rows = byId('pick-rows');
  const ticks = [byId('floor-tick'), byId('barrier-tick')];
  clear(rows);
  for (const kind of t().pickOrder) {
    const list = el('datalist', { id: `${kind}-list` });
    const input = el('input', { type: 'text', list: `${kind}-list`, autocomplete: 'off', spellcheck: 'false' });
    input.value = values[kind] ?? '';
    const row = fieldRow(kind, t().picks[kind], input, ['pick-hint']);
    row.append(list);
    // The ticks stand where the window has them: the floor structure above its
    // construction, the vapour barrier below it.
    if (kind === 'floor') rows.append(ticks[0], row, ticks[1]);
    else rows.append(row);
  }
  fillPickLists();
  showFloorParts();
}

function fillPickLists() {
  if (!state.tables) return;
  for (const kind of PICK_KINDS) {
    const list = byId(`${kind}-list`);
    if (!list) continue;
    clear(list);
    const seen = new Set();
    for (const row of state.tables[kind].rows) {
      const name = row[0];
      if (seen.has(name)) continue; // a pick names the first row of a name
      seen.add(name);
      list.append(el('option', { value: name }));
    }
  }
}

function rowNames(kind) {
  return state.tables ? state.tables[kind].rows.map((row) => row[0]) : [];
}

// The floor construction and the vapour barrier count only with a floor structure, so they
// are shown only then, as in the calculation window.
function showFloorParts() {
  const floor = byId('floor_structure').checked;
  byId('floor-row').hidden = !floor;
  byId('barrier-tick').hidden = !floor;
  const july = byId('result-july_rh');
  if (july) july.hidden = !floor || !(state.lastResults && state.lastResults.results.july_rh);
}

function applyTexts() {
  const texts = t();
  document.documentElement.lang = state.lang;
  document.title = texts.title;
  byId('title').textContent = texts.title;
  const language = byId('language');
  language.textContent = texts.switchLanguage;
  language.setAttribute('aria-label', texts.switchLanguageLabel);
  language.setAttribute('lang', state.lang === 'sv' ? 'en' : 'sv');
  byId('tables-note').textContent = texts.tablesNote;
  byId('decimal-note').textContent = texts.decimalNote;
  for (const node of document.querySelectorAll('[data-t]')) node.textContent = texts[node.dataset.t];
  const variable = byId('variable');
  clear(variable);
  for (const key of Object.keys(DESIGN_DEFAULTS)) variable.append(el('option', { value: key }, texts.variables[key]));
  variable.value = state.variable;
}

// ---- reading and writing the case ---------------------------------------------------------

function value(id) {
  const node = byId(id);
  return node ? node.value : '';
}

function currentInputs() {
  return Object.fromEntries(INPUT_KEYS.map((key) => [key, value(key)]));
}

function currentPicks() {
  return Object.fromEntries(PICK_KINDS.map((kind) => [kind, value(kind)]));
}

function calculateBody() {
  const picks = currentPicks();
  const critical = value('critical_rh').trim();
  return {
    language: state.lang,
    decimal_separator: separator(),
    inputs: currentInputs(),
    floor_structure: byId('floor_structure').checked,
    vapour_barrier: byId('vapour_barrier').checked,
    city: picks.city,
    concrete: picks.concrete,
    insulation: picks.insulation,
    soil: picks.soil,
    floor: picks.floor === '' ? null : picks.floor,
    critical_rh: critical === '' ? null : critical,
  };
}

function designBody() {
  return { ...calculateBody(), variable: byId('variable').value, from: value('from'), to: value('to') };
}

function detailsBody() {
  return {
    name: value('details-name'),
    project: value('details-project'),
    contact_lines: value('details-contact').split(/\r?\n/),
  };
}

// The report gets the design page only when it is asked for.
function reportBody() {
  return { case: calculateBody(), details: detailsBody(), design: byId('include-design').checked ? designBody() : null };
}

// A case file keeps the design settings either way, and whether the report shows them.
function caseFileBody() {
  return {
    case: calculateBody(),
    details: detailsBody(),
    design: { ...designBody(), include_in_report: byId('include-design').checked },
  };
}

// Puts a case as the server stores it into the form, in the page's language and separator.
function loadCase(stored) {
  const body = stored.case;
  const from = body.decimal_separator || (body.language === 'sv' ? ',' : '.');
  for (const key of INPUT_KEYS) byId(key).value = convertSeparator(body.inputs?.[key] ?? '', from, separator());
  byId('floor_structure').checked = !!body.floor_structure;
  byId('vapour_barrier').checked = !!body.vapour_barrier;
  for (const kind of PICK_KINDS) byId(kind).value = body[kind] ?? '';
  byId('critical_rh').value = convertSeparator(body.critical_rh ?? '', from, separator());
  const details = stored.details || {};
  byId('details-name').value = details.name ?? '';
  byId('details-project').value = details.project ?? '';
  byId('details-contact').value = (details.contact_lines || []).join('\n');
  const design = stored.design;
  if (design) {
    if (design.variable in DESIGN_DEFAULTS) state.variable = design.variable;
    byId('variable').value = state.variable;
    byId('from').value = convertSeparator(design.from ?? '', from, separator());
    byId('to').value = convertSeparator(design.to ?? '', from, separator());
    if (design.critical_rh != null) byId('critical_rh').value = convertSeparator(design.critical_rh, from, separator());
  }
  byId('include-design').checked = design ? design.include_in_report !== false : true;
  showFloorParts();
}

// ---- messages -----------------------------------------------------------------------------

function clearFieldErrors() {
  for (const node of document.querySelectorAll('[aria-invalid="true"]')) node.removeAttribute('aria-invalid');
  for (const node of document.querySelectorAll('.field-error')) {
    node.hidden = true;
    node.textContent = '';
  }
}

function showProblem(text) {
  const problem = byId('problem');
  problem.textContent = text;
  problem.hidden = !text;
}

// Shows an error where the user looks for it: a refused input beside its box (and in the
// alert), a lost server plainly. Nothing typed is touched.
function showError(error, fieldIds = {}) {
  if (error.name === 'AbortError') return;
  if (!(error instanceof api.ApiError)) {
    showProblem(fill(t().serverError, error.message || String(error)));
    return;
  }
  if (error.kind === 'offline') return showProblem(t().offline);
  if (error.kind === 'unavailable') return showProblem(fill(t().unavailable, error.message));
  if (error.kind === 'server') return showProblem(fill(t().serverError, error.message));
  const text = errorBoxText(error.message);
  showProblem(text);
  const field = error.field ? error.field.replace(/^inputs\./, '') : null;
  const id = field ? fieldIds[field] || field : null;
  const box = id ? byId(id) : null;
  const note = id ? byId(`${id}-error`) : null;
  if (box && note && !box.closest('[hidden]')) {
    box.setAttribute('aria-invalid', 'true');
    note.textContent = text;
    note.hidden = false;
    box.focus();
  }
}

// The desktop's error box ends a message with a full stop when it has none of its own.
function errorBoxText(message) {
  return message && message[message.length - 1] > '.' ? `${message}.` : message;
}

function notice(text) {
  byId('notice').textContent = text;
}

async function busy(button, work) {
  clearFieldErrors();
  showProblem('');
  button.setAttribute('aria-busy', 'true');
  button.disabled = true;
  document.body.classList.add('busy');
  state.busy += 1;
  try {
    await work();
  } catch (error) {
    showError(error);
  } finally {
    state.busy -= 1;
    button.disabled = false;
    button.removeAttribute('aria-busy');
    if (!state.busy) document.body.classList.remove('busy');
  }
}

// ---- results ------------------------------------------------------------------------------

function renderVerdict(node, verdict) {
  clear(node);
  node.hidden = !verdict;
  node.className = 'verdict';
  if (!verdict) return;
  node.classList.add(verdict.verdict);
  const symbol = verdict.verdict === 'ok' ? '✓' : '✗';
  node.append(
    el('p', { class: 'verdict-word' }, [
      el('span', { class: 'symbol', 'aria-hidden': 'true' }, symbol),
      ` ${t().verdictHeading}: `,
      el('strong', {}, t().verdictWords[verdict.verdict] || verdict.verdict),
    ]),
    el('p', { class: 'verdict-text' }, verdict.text),
  );
}

function renderResults(answer) {
  state.lastResults = answer;
  const texts = t();
  const list = byId('results');
  clear(list);
  for (const key of RESULT_KEYS) {
    // The calculation window writes every result with a full stop, whatever the language.
    const text = String(answer.results[key] ?? '').replace(',', '.');
    const row = el('div', { class: 'result', id: `result-${key}` }, [
      el('dt', {}, texts.results[key]),
      el('dd', {}, [el('output', { id: `out-${key}` }, text), ' ', el('span', { class: 'unit' }, RESULT_UNITS[key])]),
    ]);
    list.append(row);
  }
  list.hidden = false;
  byId('no-results').hidden = true;

  const warnings = byId('warnings');
  clear(warnings);
  warnings.hidden = !answer.warnings.length;
  if (answer.warnings.length) {
    warnings.append(
      el('p', { class: 'warnings-caption' }, [el('span', { class: 'symbol', 'aria-hidden': 'true' }, '⚠'), ` ${texts.rangeCaption}`]),
      el('ul', {}, answer.warnings.map((w) => el('li', { 'data-code': w.code }, w.text))),
    );
  }
  renderVerdict(byId('verdict'), answer.verdict);
  showFloorParts();
}

async function onCalculate(event) {
  event.preventDefault();
  await busy(byId('calculate'), async () => {
    const body = calculateBody();
    renderResults(await api.calculate(body));
    state.lastCalculated = JSON.stringify(body);
    state.tablesChangedSince = false;
    markStale();
  });
}

// Results of other inputs (or of rows since changed) are greyed and say so in words until the
// next Calculate; changing the inputs back makes them current again.
function markStale() {
  const stale = !!state.lastResults && (state.tablesChangedSince || JSON.stringify(calculateBody()) !== state.lastCalculated);
  byId('results').classList.toggle('stale', stale);
  byId('stale-note').hidden = !stale;
}

// The inputs' own point on the curves, when the results shown belong to the swept case.
function currentPoint(body, answer) {
  const { variable, from, to, ...calculated } = body;
  if (!state.lastResults || state.lastCalculated !== JSON.stringify(calculated)) return null;
  const x = Number(String(body.inputs[variable]).trim().replace(',', '.'));
  const low = Math.min(...answer.points.map((p) => p.x));
  const high = Math.max(...answer.points.map((p) => p.x));
  if (!Number.isFinite(x) || x < low || x > high) return null;
  // Result texts carry the page's separator ("85,3" in Swedish).
  const number = (text) => {
    const read = text === '' || text == null ? NaN : Number(String(text).trim().replace(',', '.'));
    return Number.isFinite(read) ? read : null;
  };
  const results = state.lastResults.results;
  const ys = [number(results.concrete_top_rh), number(results.july_rh)];
  // No dot, and no key for one, when no result reads as a number.
  return ys.some((y) => y != null) ? { x, ys } : null;
}

// ---- design -------------------------------------------------------------------------------

function onVariableChange() {
  state.ranges[state.variable] = [value('from'), value('to')];
  state.variable = byId('variable').value;
  [byId('from').value, byId('to').value] = state.ranges[state.variable];
}

function renderDesign(answer, body) {
  const texts = t();
  byId('design-out').hidden = false;
  const lines = byId('design-verdict');
  clear(lines);
  for (const line of answer.verdict_lines) lines.append(el('li', {}, line));
  // The least thickness stands out on its own line unless the verdict panel says it already.
  const least = answer.least_thickness && !answer.verdict_lines.includes(answer.least_thickness) ? answer.least_thickness : '';
  byId('least').textContent = least;
  byId('least').hidden = !least;

  const floorName = body.floor_structure ? body.floor || rowNames('floor')[0] || '' : texts.noFloorStructure;
  const title = fill(texts.chartTitle, texts.variableNames[answer.variable] || answer.variable, floorName);
  const caption = body.city ? `${title}, ${body.city}` : title;
  byId('chart-title').textContent = caption;
  const current = currentPoint(body, answer);
  state.lastDesign = { answer, body, caption, current };
  renderChart(byId('chart'), byId('chart-legend'), answer, texts, caption, current);

  const table = byId('points');
  clear(table);
  table.append(
    el('thead', {}, el('tr', {}, answer.table.columns.map((c) => el('th', { scope: 'col' }, c)))),
    el('tbody', {}, answer.table.rows.map((row) => el('tr', {}, row.map((cell, i) => el(i ? 'td' : 'th', i ? {} : { scope: 'row' }, cell))))),
  );
}

async function onDesign(event) {
  event.preventDefault();
  await busy(byId('show-design'), async () => {
    const body = designBody();
    renderDesign(await api.design(body), body);
  });
}

// ---- report and case files ----------------------------------------------------------------

async function onReport(event) {
  event.preventDefault();
  await busy(byId('report'), async () => {
    const { blob, name } = await api.report(reportBody());
    downloadBlob(blob, name);
    byId('case-status').textContent = fill(t().reportReady, name);
  });
}

async function onSaveCase() {
  await busy(byId('save-case'), async () => {
    const { blob, name } = await api.caseFile(caseFileBody());
    downloadBlob(blob, name);
    byId('case-status').textContent = fill(t().caseSaved, name);
  });
}

async function onOpenCase() {
  const input = byId('open-case');
  const file = input.files && input.files[0];
  if (!file) return;
  await busy(input, async () => {
    const differences = byId('differences');
    differences.hidden = true;
    byId('case-status').textContent = '';
    const stored = await api.openCase(await file.arrayBuffer(), file.name);
    const lang = stored.case.language === 'sv' ? 'sv' : 'en';
    if (lang !== state.lang) await switchLanguage(lang, false);
    loadCase(stored);
    byId('case-status').textContent = fill(t().caseOpened, file.name);
    const list = byId('differences-list');
    clear(list);
    for (const text of stored.differences || []) list.append(el('li', {}, text));
    differences.hidden = !(stored.differences || []).length;
  });
  input.value = '';
}

// ---- tables and their changes -------------------------------------------------------------

async function loadTables(pending = null) {
  const answer = await (pending || api.getTables(state.lang));
  state.tables = answer.tables;
  state.etag = answer.etag;
  fillPickLists();
}

// Keeps each pick on the same row of the other language's table.
function translatedPicks(oldTables, picks) {
  const result = {};
  for (const kind of PICK_KINDS) {
    const index = oldTables ? oldTables[kind].rows.findIndex((row) => row[0] === picks[kind]) : -1;
    const rows = state.tables[kind].rows;
    result[kind] = index >= 0 && index < rows.length ? rows[index][0] : picks[kind];
  }
  return result;
}

function defaultPicks() {
  return Object.fromEntries(PICK_KINDS.map((kind) => [kind, rowNames(kind)[0] ?? '']));
}

async function switchLanguage(lang, remember = true) {
  const oldTables = state.tables;
  const oldSeparator = separator();
  const inputs = currentInputs();
  const picks = currentPicks();
  const design = ['from', 'to', 'critical_rh'].map(value);
  state.lang = lang;
  if (remember) storeLanguage(lang);
  applyTexts();
  try {
    await loadTables();
  } catch (error) {
    state.tables = null;
    showError(error);
  }
  const converted = Object.fromEntries(Object.entries(inputs).map(([k, v]) => [k, convertSeparator(v, oldSeparator, separator())]));
  buildInputs(converted);
  buildPicks(state.tables ? translatedPicks(oldTables, picks) : picks);
  ['from', 'to', 'critical_rh'].forEach((id, i) => (byId(id).value = convertSeparator(design[i], oldSeparator, separator())));
  for (const key of Object.keys(state.ranges)) state.ranges[key] = state.ranges[key].map((v) => convertSeparator(v, oldSeparator, separator()));
  if (state.lastResults) byId('results').hidden = true;
  byId('no-results').hidden = false;
  byId('warnings').hidden = true;
  byId('verdict').hidden = true;
  byId('design-out').hidden = true;
  state.lastResults = null;
  state.lastDesign = null;
  markStale();
  watchTables();
}

async function reloadAfterChange() {
  const picks = currentPicks();
  const first = !state.tables;
  await loadTables();
  if (first) {
    // The tables were out of reach when the page opened: now the lists can be offered.
    showProblem('');
    buildPicks(Object.fromEntries(PICK_KINDS.map((kind) => [kind, picks[kind] || rowNames(kind)[0] || ''])));
    return;
  }
  const missing = [];
  for (const kind of PICK_KINDS) {
    const names = rowNames(kind);
    if (picks[kind] && !names.includes(picks[kind])) missing.push(kind);
  }
  notice(t().tablesChanged);
  state.tablesChangedSince = true;
  markStale();
  for (const kind of missing) {
    const box = byId(kind);
    box.setAttribute('aria-invalid', 'true');
    const note = byId(`${kind}-error`);
    note.textContent = fill(t().pickGone, picks[kind]);
    note.hidden = false;
  }
}

// The server's event stream tells each change of the tables; the browser reconnects by
// itself after a break and says which change it saw last, so nothing is missed.
function watchTables() {
  if (state.events) state.events.close();
  const lang = state.lang;
  const source = api.watchTables(lang, state.etag);
  state.events = source;
  source.addEventListener('tables', (event) => {
    if (state.events !== source || state.lang !== lang) return;
    let etag = '';
    try {
      etag = JSON.parse(event.data).etag;
    } catch {
      return;
    }
    // A reload that fails leaves the page as it is; the next change tries again.
    if (etag && etag !== state.etag) reloadAfterChange().catch(() => {});
  });
}

// ---- start --------------------------------------------------------------------------------

async function start() {
  state.lang = initialLanguage(storedLanguage(), navigator.languages || [navigator.language]);
  // The tables are asked for first: the form is built while they travel.
  const tables = api.getTables(state.lang);
  tables.catch(() => {}); // handled where it is awaited
  applyTexts();
  [byId('from').value, byId('to').value] = DESIGN_DEFAULTS[state.variable].map((v) => convertSeparator(v, '.', separator()));
  for (const key of Object.keys(state.ranges)) state.ranges[key] = DESIGN_DEFAULTS[key].map((v) => convertSeparator(v, '.', separator()));
  buildInputs({});
  buildPicks({});
  notice(t().loading);
  try {
    await loadTables(tables);
    buildPicks(defaultPicks());
    notice('');
  } catch (error) {
    notice('');
    showError(error);
  }
  byId('case').addEventListener('submit', onCalculate);
  byId('design-form').addEventListener('submit', onDesign);
  byId('report-form').addEventListener('submit', onReport);
  byId('save-case').addEventListener('click', onSaveCase);
  byId('open-case').addEventListener('change', onOpenCase);
  byId('floor_structure').addEventListener('change', showFloorParts);
  for (const form of ['case', 'design-form']) {
    byId(form).addEventListener('input', markStale);
    byId(form).addEventListener('change', markStale);
  }
  byId('variable').addEventListener('change', onVariableChange);
  byId('language').addEventListener('click', () => switchLanguage(state.lang === 'sv' ? 'en' : 'sv'));
  window.addEventListener('resize', () => {
    const last = state.lastDesign;
    if (last) renderChart(byId('chart'), byId('chart-legend'), last.answer, t(), last.caption, last.current);
  });
  document.body.dataset.ready = 'true';
  watchTables();
}

start();
