// The design chart: RH on top of the concrete and under the floor in July against the swept
// input, with the critical RH as a dashed line. The points table beside it carries the same
// figures for screen readers and for copying; the chart itself is one labelled image.
import uPlot from 'uplot';
import { clear, el } from './dom.js';
import { fill } from './texts.js';

const COLOURS = { concrete: '#1f6fb2', july: '#b5530f', critical: '#b3001b' };

let plot = null;

function seriesData(answer) {
  const xs = [];
  const concrete = [];
  const july = [];
  for (const point of answer.points) {
    xs.push(point.x);
    concrete.push(point.gap ? null : point.concrete_top_rh);
    july.push(point.gap ? null : point.july_rh ?? null);
  }
  const critical = xs.map(() => (answer.critical_rh == null ? null : answer.critical_rh));
  return [xs, concrete, july, critical];
}

// The current inputs' results as black dots on the curves, drawn over the plot.
function currentPointHook(current) {
  return (u) => {
    if (!current) return;
    const { ctx } = u;
    const x = u.valToPos(current.x, 'x', true);
    ctx.save();
    ctx.fillStyle = '#000';
    for (const y of current.ys) {
      if (y == null) continue;
      ctx.beginPath();
      ctx.arc(x, u.valToPos(y, 'y', true), 5 * devicePixelRatio, 0, 2 * Math.PI);
      ctx.fill();
    }
    ctx.restore();
  };
}

// Draws the chart of a design answer into box, sized to the box's width; current (or null)
// is {x, ys} of the inputs' own results.
export function renderChart(box, legend, answer, texts, title, current) {
  if (plot) {
    plot.destroy();
    plot = null;
  }
  clear(box);
  const data = seriesData(answer);
  const hasJuly = data[2].some((v) => v != null);
  const hasCritical = answer.critical_rh != null;
  const width = Math.max(260, Math.min(box.clientWidth || 640, 960));
  const height = Math.round(Math.min(420, Math.max(220, width * 0.55)));
  const axisStroke = '#222';
  const grid = { stroke: '#d9d9d9', width: 1 };
  const options = {
    width,
    height,
    legend: { show: false },
    hooks: { draw: [currentPointHook(current)] },
    cursor: { show: true, drag: { x: false, y: false } },
    scales: { x: { time: false } },
    axes: [
      { label: answer.x_label, stroke: axisStroke, grid, font: '13px sans-serif', labelFont: '13px sans-serif' },
      { label: answer.y_label, stroke: axisStroke, grid, font: '13px sans-serif', labelFont: '13px sans-serif', size: 50 },
    ],
    series: [
      {},
      { label: texts.concreteTopCurve, stroke: COLOURS.concrete, width: 2, spanGaps: false, points: { show: false } },
      { label: texts.julyCurve, stroke: COLOURS.july, width: 2, show: hasJuly, spanGaps: false, points: { show: false } },
      { label: fill(texts.criticalLine, answer.critical_rh), stroke: COLOURS.critical, width: 2, dash: [8, 6], show: hasCritical, points: { show: false } },
    ],
  };
  plot = new uPlot(options, data, box);
  const canvas = box.querySelector('canvas');
  if (canvas) canvas.setAttribute('aria-hidden', 'true');
  box.setAttribute('aria-label', title || answer.y_label);

  // The legend is text with a line sample drawn by CSS, so it reads without colour too.
  clear(legend);
  const entries = [['concrete', texts.concreteTopCurve, true], ['july', texts.julyCurve, hasJuly],
    ['critical', fill(texts.criticalLine, answer.critical_rh), hasCritical], ['current', texts.currentPoint, !!current]];
  for (const [key, text, shown] of entries) {
    if (shown) legend.append(el('li', { class: `key key-${key}` }, [el('span', { class: 'sample', 'aria-hidden': 'true' }), text]));
  }
}
