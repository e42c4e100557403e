// Talks to vilo-server. Every failure becomes an ApiError whose kind says what the user is
// told: 'refused' (the server's own error text, 4xx), 'unavailable' (503), 'offline' (no
// answer at all) or 'server' (any other status).

export class ApiError extends Error {
  constructor(kind, message, status = 0, field = null) {
    super(message);
    this.kind = kind;
    this.status = status;
    this.field = field;
  }
}

async function errorOf(response) {
  let text = '';
  let field = null;
  try {
    const body = await response.json();
    text = typeof body.error === 'string' ? body.error : '';
    field = typeof body.field === 'string' ? body.field : null;
  } catch {
    // A proxy's HTML page or an empty body: the status says enough.
  }
  const status = response.status;
  if (status === 503) return new ApiError('unavailable', text || response.statusText || '503', status);
  if (status >= 400 && status < 500 && text) return new ApiError('refused', text, status, field);
  return new ApiError('server', text || `${status} ${response.statusText}`.trim(), status);
}

async function send(path, options) {
  let response;
  try {
    response = await fetch(path, { cache: 'no-store', ...options });
  } catch (e) {
    if (e.name === 'AbortError') throw e;
    throw new ApiError('offline', String(e.message || e));
  }
  if (!response.ok && response.status !== 304) throw await errorOf(response);
  return response;
}

// The five tables of a language, and their etag.
export async function getTables(language) {
  const response = await send(`/api/tables?language=${language}`, { headers: { Accept: 'application/json' } });
  return response.json();
}

// The stream of the tables' changes of a language, each a 'tables' event whose data holds
// the new etag; etag is the one the page has (a different one is told at once).
export function watchTables(language, etag) {
  return new EventSource(`/api/events?language=${language}&etag=${encodeURIComponent(etag)}`);
}

function postJson(path, body, accept = 'application/json') {
  return send(path, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', Accept: accept },
    body: JSON.stringify(body),
  });
}

// The ten results, range warnings and verdict of a case.
export async function calculate(body) {
  return (await postJson('/api/calculate', body)).json();
}

// The design sweep of a case.
export async function design(body) {
  return (await postJson('/api/design', body)).json();
}

// The report of a case as a PDF, with the file name the server suggests.
export async function report(body) {
  const response = await postJson('/api/report', body, 'application/pdf');
  return { blob: await response.blob(), name: fileNameOf(response, 'vilo-report.pdf') };
}

// The bytes of a case file for the case.
export async function caseFile(body) {
  const response = await postJson('/api/case/file', body, 'application/vnd.vilo.case+json');
  return { blob: await response.blob(), name: fileNameOf(response, 'case.vilo') };
}

// The case held by the bytes of a case file; its name goes along for the messages.
export async function openCase(bytes, name) {
  const response = await send(`/api/case?name=${encodeURIComponent(name)}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/octet-stream', Accept: 'application/json' },
    body: bytes,
  });
  return response.json();
}

function fileNameOf(response, fallback) {
  const disposition = response.headers.get('Content-Disposition') || '';
  const match = /filename="([^"]+)"/.exec(disposition);
  return match ? match[1] : fallback;
}
