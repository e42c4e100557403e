// Small helpers for building the page without markup strings (nothing typed by a user or
// read from a table is ever parsed as HTML) and without style attributes.

export function byId(id) {
  return document.getElementById(id);
}

export function clear(node) {
  while (node.firstChild) node.removeChild(node.firstChild);
}

// An element with attributes and children (texts or nodes).
export function el(tag, attributes = {}, children = []) {
  const node = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) node.setAttribute(name, value);
  for (const child of [].concat(children)) node.append(child instanceof Node ? child : String(child));
  return node;
}

// Hands a downloaded file to the browser under the given name.
export function downloadBlob(blob, name) {
  const url = URL.createObjectURL(blob);
  const link = el('a', { href: url, download: name, class: 'offscreen' });
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}

// A number text typed with one decimal separator, written with the other; anything that is
// not a plain number is left as typed so that the server names it in its error.
export function convertSeparator(text, from, to) {
  if (from === to || typeof text !== 'string') return text ?? '';
  if (!/^\s*[+-]?\d*[.,]?\d*(?:[eE][+-]?\d+)?\s*$/.test(text) || text.includes(to)) return text;
  return text.replace(from, to);
}
