// The run report page: draws what vprf-report wrote into data.js
// (window.VPRF_REPORT). Maps are drawn on canvases, node by node; the
// charts are uPlot's.
"use strict";

const R = window.VPRF_REPORT;

// Colour maps of the grid layers; a layer not listed here is drawn with the
// first map.
const LAYER_PALETTE = {
  foF2: "viridis", hmF2: "plasma", Hs: "cividis", tH: "magma", Hp: "inferno", TEC: "viridis", misfit: "magma",
  converged: "cividis",
};
// Units of the layers and series, as the data gives them (the vprf module's
// table of quantities), and what the values of converged mean.
const UNITS = { ...R.units, converged: "1 yes, 0 no" };
const PALETTES = {
  viridis: ["#440154", "#482878", "#3e4989", "#31688e", "#26828e", "#1f9e89", "#35b779", "#6ece58", "#b5de2b", "#fde725"],
  plasma: ["#0d0887", "#46039f", "#7201a8", "#9c179e", "#bd3786", "#d8576b", "#ed7953", "#fb9f3a", "#fdca26", "#f0f921"],
  magma: ["#000004", "#180f3d", "#440f76", "#721f81", "#9e2f7f", "#cd4071", "#f1605d", "#fd9668", "#feca8d", "#fcfdbf"],
  inferno: ["#000004", "#1b0c41", "#4a0c6b", "#781c6d", "#a52c60", "#cf4446", "#ed6925", "#fb9b06", "#f7d13d", "#fcffa4"],
  cividis: ["#00224e", "#123570", "#3b496c", "#575d6d", "#707173", "#8a8678", "#a59c74", "#c3b369", "#e1cc55", "#fee838"],
};
const MAP_WIDTH = 320;
const DENSITY_FLOOR = 1e-71;  // electrons per cm^3, as the program lists densities
const FIELD_BOTTOM = 85, FIELD_TOP = 20000;  // km
const HEIGHT_TICKS = [100, 200, 500, 1000, 2000, 5000, 10000, 20000];  // km

function el(tag, attributes, ...children) {
  const node = document.createElement(tag);
  for (const [key, value] of Object.entries(attributes || {})) node.setAttribute(key, value);
  for (const child of children) node.append(child instanceof Node ? child : String(child));
  return node;
}

function table(head, rows, numeric) {
  const t = el("table");
  t.append(el("tr", {}, ...head.map((h) => el("th", {}, h))));
  for (const row of rows) {
    t.append(el("tr", {}, ...row.map((v, k) => el("td", numeric && numeric[k] ? { class: "n" } : {}, v === null ? "–" : v))));
  }
  return t;
}

function none(text) { return el("p", { class: "none" }, text); }

function fmt(v, digits) {
  if (v === null || v === undefined || !Number.isFinite(v)) return "–";
  return Math.abs(v) >= 1e5 || (v !== 0 && Math.abs(v) < 1e-3) ? v.toExponential(digits - 1) : v.toPrecision(digits);
}

function rgb(hex) { return [1, 3, 5].map((k) => parseInt(hex.slice(k, k + 2), 16)); }
const PALETTE_RGB = Object.fromEntries(Object.entries(PALETTES).map(([k, v]) => [k, v.map(rgb)]));

function colour(palette, f) {
  const stops = PALETTE_RGB[palette];
  const x = Math.min(Math.max(f, 0), 1) * (stops.length - 1);
  const k = Math.min(Math.floor(x), stops.length - 2), t = x - k;
  return stops[k].map((c, m) => Math.round(c + t * (stops[k + 1][m] - c)));
}

// ------------------------------------------------------------------ profile

// The two-layer profile of a node's parameters, in the program's order of
// operations: the Chapman shape exp(0.5 (1 - z - exp(-z))), z = (h - hm) /
// (H / 2), exp(-z) left out above z = 40; the F2 layer with bottomsideRatio
// Hs below hmF2; the plasmasphere from the F2 density at tH; floored at
// 1e-71 electrons per cm^3; no value outside 85..20000 km.
function chapman(h, hm, scaleHeight) {
  const z = (h - hm) / (0.5 * scaleHeight);
  const tail = z > 40 ? 0 : Math.exp(-z);
  return Math.exp(0.5 * (1 - z - tail));
}

function profileDensity(p, ratio, h) {
  if (!(h >= FIELD_BOTTOM && h <= FIELD_TOP)) return NaN;
  const nmF2 = 12400 * (p.foF2 * p.foF2);
  const nT = nmF2 * chapman(p.tH, p.hmF2, p.Hs);
  const hb = h < p.hmF2 ? ratio * p.Hs : p.Hs;
  const n = nmF2 * chapman(h, p.hmF2, hb) + nT * chapman(h, p.tH, p.Hp);
  return n < DENSITY_FLOOR ? DENSITY_FLOOR : n;
}

// ------------------------------------------------------------------ overview

function overview() {
  const body = document.getElementById("overview-body");
  const c = R.counts;
  body.append(table(["jobs", "records profiled", "soundings compared", "grid stacks", "map nodes"],
    [[c.jobs, c.records, c.soundings, c.stacks, c.nodes]], [1, 1, 1, 1, 1]));
  for (const run of R.runs) {
    const box = el("div", { class: "run" }, el("h3", {}, "run " + run.name));
    if (run.config) {
      const d = run.config.digits;
      box.append(el("p", {}, `configuration ${run.config.file}: run mode ${run.config.mode} ` +
        `(hundreds ${d[0]}, tens ${d[1]}, units ${d[2]}), map switch ${run.config.mapSwitch}, solver ${run.solver}`));
      box.append(el("pre", {}, run.config.lines.join("\n")));
    } else {
      box.append(none("no configuration file found; solver " + run.solver));
    }
    box.append(table(["job", "summary line (job, records profiled, soundings compared, records read)", "output"],
      run.jobs.map((j) => [el("code", {}, j.line || "–"), el("code", {}, j.summary), j.output || "–"])));
    if (run.rootSolver.length) box.append(el("pre", {}, run.rootSolver.join("\n")));
    if (run.nodesConverged) {
      box.append(el("p", {}, `map nodes converged (fit diagnostics): ${run.nodesConverged[0]} of ${run.nodesConverged[1]}`));
    }
    if (run.misfits) {
      box.append(el("p", {}, "|misfit| of the records (TEC units; converged below 0.01):"));
      box.append(table(run.misfits.map((m) => m[0]), [run.misfits.map((m) => m[1])], run.misfits.map(() => 1)));
    }
    if (run.warnings.length) box.append(warningsTable(run.warnings));
    body.append(box);
  }
  body.append(el("h3", {}, "Console warnings of all logs"));
  body.append(R.warnings.length ? warningsTable(R.warnings) : none("no warnings in the console logs (or no log given)"));
}

function warningsTable(warnings) {
  return table(["console warning", "count", "first line"],
    warnings.map((w) => [w.kind, w.count, el("code", {}, w.example)]), [0, 1, 0]);
}

// ------------------------------------------------------------------ maps

const state = { set: 0, epoch: 0, timer: null, panels: [], profile: null, profilePlot: null, ranges: {} };

function layerRange(set, name) {
  let lo = Infinity, hi = -Infinity;
  for (const stack of set.stacks) {
    for (const v of stack.layers[name] || []) {
      if (v !== null) { lo = Math.min(lo, v); hi = Math.max(hi, v); }
    }
  }
  return lo <= hi ? [lo, hi] : [0, 1];
}

function mapsSection() {
  const select = document.getElementById("map-set");
  if (!R.maps.length) {
    document.getElementById("map-panels").append(none("no grid stacks in this run"));
    for (const id of ["readout", "profile-title"]) document.getElementById(id).hidden = true;
    document.querySelector("#maps .controls").hidden = true;
    return;
  }
  R.maps.forEach((set, k) => select.append(el("option", { value: k }, `${set.run} (${set.stacks.length} epochs)`)));
  select.addEventListener("change", () => { chooseSet(+select.value); });
  const slider = document.getElementById("epoch");
  slider.addEventListener("input", () => showEpoch(+slider.value));
  document.getElementById("play").addEventListener("click", togglePlay);
  // The first run whose maps have stations to show, else the first.
  const first = Math.max(0, R.maps.findIndex((set) => set.stacks.some((stack) => stack.stations.length)));
  select.value = first;
  chooseSet(first);
}

function togglePlay() {
  const button = document.getElementById("play");
  if (state.timer) {
    clearInterval(state.timer);
    state.timer = null;
    button.textContent = "Play";
    return;
  }
  button.textContent = "Pause";
  state.timer = setInterval(() => {
    const n = R.maps[state.set].stacks.length;
    showEpoch((state.epoch + 1) % n);
  }, 1000);
}

function chooseSet(k) {
  state.set = k;
  const set = R.maps[k];
  const names = Object.keys(set.stacks[0].layers);
  state.ranges = Object.fromEntries(names.map((n) => [n, layerRange(set, n)]));
  const holder = document.getElementById("map-panels");
  holder.textContent = "";
  state.panels = names.map((name) => {
    const unit = UNITS[name] || "", palette = LAYER_PALETTE[name] || "viridis";
    const stack = set.stacks[0];
    const nx = stack.lon.length, ny = stack.lat.length;
    // Degrees of longitude shrink with the cosine of the middle latitude.
    const middle = (stack.lat[0] + stack.lat[ny - 1]) / 2 * Math.PI / 180;
    const aspect = ((stack.lat[ny - 1] - stack.lat[0]) || 1) / (((stack.lon[nx - 1] - stack.lon[0]) || 1) * Math.max(Math.cos(middle), 0.1));
    const canvas = el("canvas", { width: MAP_WIDTH, height: Math.round(MAP_WIDTH * Math.min(Math.max(aspect, 0.3), 2)), "data-layer": name });
    const bar = el("canvas", { width: 160, height: 10 });
    const low = el("span"), high = el("span");
    const panel = el("div", { class: "panel" }, el("div", { class: "name" }, `${name}${unit ? " (" + unit + ")" : ""}`),
      canvas, el("div", { class: "bar" }, low, bar, high));
    holder.append(panel);
    const [lo, hi] = state.ranges[name];
    low.textContent = fmt(lo, 4);
    high.textContent = fmt(hi, 4);
    const g = bar.getContext("2d");
    for (let x = 0; x < bar.width; ++x) {
      g.fillStyle = `rgb(${colour(palette, x / (bar.width - 1)).join(",")})`;
      g.fillRect(x, 0, 1, bar.height);
    }
    canvas.addEventListener("mousemove", (e) => pointer(name, canvas, e, false));
    canvas.addEventListener("click", (e) => pointer(name, canvas, e, true));
    return { name, unit, palette, canvas };
  });
  const slider = document.getElementById("epoch");
  slider.max = set.stacks.length - 1;
  showEpoch(0);
}

function nodeAt(canvas, stack, e) {
  const box = canvas.getBoundingClientRect();
  const nx = stack.lon.length, ny = stack.lat.length;
  const x = (e.clientX - box.left) * canvas.width / box.width, y = (e.clientY - box.top) * canvas.height / box.height;
  const i = Math.floor(x / (canvas.width / nx)), j = ny - 1 - Math.floor(y / (canvas.height / ny));
  return i >= 0 && i < nx && j >= 0 && j < ny ? [i, j] : null;
}

function place(stack, i, j) { return `${stack.lat[j].toFixed(3)}°N ${stack.lon[i].toFixed(3)}°E`; }

function pointer(name, canvas, e, click) {
  const stack = R.maps[state.set].stacks[state.epoch];
  const node = nodeAt(canvas, stack, e);
  if (!node) return;
  const [i, j] = node, nx = stack.lon.length;
  const v = stack.layers[name][i + nx * j];
  const unit = UNITS[name] || "";
  document.getElementById("readout").textContent =
    `${name} ${fmt(v, 5)} ${unit} at ${place(stack, i, j)} (node ${i + 1}, ${j + 1}), ${stack.epoch || stack.file}`;
  if (click) showProfile(i, j);
}

function drawMap(panel, stack) {
  const { canvas, name, palette } = panel;
  const g = canvas.getContext("2d");
  const nx = stack.lon.length, ny = stack.lat.length;
  const cw = canvas.width / nx, ch = canvas.height / ny;
  const [lo, hi] = state.ranges[name];
  const values = stack.layers[name];
  g.fillStyle = "#ddd";
  g.fillRect(0, 0, canvas.width, canvas.height);
  for (let j = 0; j < ny; ++j) {
    for (let i = 0; i < nx; ++i) {
      const v = values[i + nx * j];
      if (v === null) continue;
      g.fillStyle = `rgb(${colour(palette, hi > lo ? (v - lo) / (hi - lo) : 0.5).join(",")})`;
      g.fillRect(Math.floor(i * cw), Math.floor((ny - 1 - j) * ch), Math.ceil(cw) + 1, Math.ceil(ch) + 1);
    }
  }
  // Stations: red triangles where they lie in the box.
  const x0 = stack.lon[0], x1 = stack.lon[nx - 1], y0 = stack.lat[0], y1 = stack.lat[ny - 1];
  for (const [lon, lat] of stack.stations) {
    const x = (0.5 + (lon - x0) / (x1 - x0) * (nx - 1)) * cw, y = (ny - 0.5 - (lat - y0) / (y1 - y0) * (ny - 1)) * ch;
    g.beginPath();
    g.moveTo(x, y - 6); g.lineTo(x + 5, y + 4); g.lineTo(x - 5, y + 4); g.closePath();
    g.fillStyle = "#e00"; g.fill();
    g.strokeStyle = "#fff"; g.lineWidth = 1; g.stroke();
  }
  if (state.profile && state.profile.set === state.set) {
    const x = (state.profile.i + 0.5) * cw, y = (ny - 0.5 - state.profile.j) * ch;
    g.strokeStyle = "#fff"; g.lineWidth = 2;
    g.strokeRect(x - 4, y - 4, 8, 8);
  }
}

function showEpoch(k) {
  const set = R.maps[state.set];
  state.epoch = k;
  document.getElementById("epoch").value = k;
  const stack = set.stacks[k];
  document.getElementById("epoch-title").textContent = `${stack.epoch || ""} ${stack.file} (${k + 1} of ${set.stacks.length})`;
  for (const panel of state.panels) drawMap(panel, stack);
  if (state.profile && state.profile.set === state.set) showProfile(state.profile.i, state.profile.j);
}

function markers(lines) {
  return (u) => {
    const g = u.ctx;
    g.save();
    g.font = `${11 * devicePixelRatio}px sans-serif`;
    g.textAlign = "left";
    // Labels on rows of their own, so that close lines keep them apart.
    lines.forEach(([label, h, colourName], row) => {
      if (!Number.isFinite(h)) return;
      const x = u.valToPos(h, "x", true);
      g.strokeStyle = colourName; g.fillStyle = colourName;
      g.setLineDash([5, 4]);
      g.beginPath(); g.moveTo(x, u.bbox.top); g.lineTo(x, u.bbox.top + u.bbox.height); g.stroke();
      g.fillText(label, x + 4, u.bbox.top + (14 + 14 * row) * devicePixelRatio);
    });
    g.restore();
  };
}

// A log axis from the decade below the smallest value to the one above the
// largest.
function decades(u, lo, hi) {
  return [10 ** Math.floor(Math.log10(lo)), 10 ** Math.ceil(Math.log10(hi))];
}

function showProfile(i, j) {
  const set = R.maps[state.set], stack = set.stacks[state.epoch];
  const n = i + stack.lon.length * j;
  const p = { foF2: stack.layers.foF2[n], hmF2: stack.layers.hmF2[n], Hs: stack.layers.Hs[n], tH: stack.layers.tH[n], Hp: stack.layers.Hp[n] };
  const heights = R.heights;
  const density = heights.map((h) => profileDensity(p, R.bottomsideRatio, h));
  state.profile = { set: state.set, file: stack.file, i, j, lat: stack.lat[j], lon: stack.lon[i], parameters: p, heights, density };
  document.getElementById("profile-title").textContent =
    `Profile at ${place(stack, i, j)}, ${stack.epoch || stack.file}: foF2 ${p.foF2} MHz, hmF2 ${p.hmF2} km, ` +
    `Hs ${p.Hs} km, tH ${p.tH} km, Hp ${p.Hp} km`;
  const holder = document.getElementById("profile");
  if (state.profilePlot) state.profilePlot.destroy();
  holder.textContent = "";
  state.profilePlot = new uPlot({
    width: 760, height: 320,
    scales: { x: { time: false, distr: 3, range: [FIELD_BOTTOM, FIELD_TOP] }, y: { distr: 3, range: decades } },
    axes: [{ label: "height (km)", splits: () => HEIGHT_TICKS, filter: (u, ticks) => ticks,
      values: (u, ticks) => ticks.map(String) },
      { label: "electron density (cm⁻³)", size: 70 }],
    series: [{ label: "height (km)" }, { label: "density (cm⁻³)", stroke: "#1f77b4", width: 2 }],
    hooks: { draw: [markers([[`hmF2 ${p.hmF2} km`, p.hmF2, "#d62728"], [`tH ${p.tH} km`, p.tH, "#2ca02c"], ["1000 km", 1000, "#555"]])] },
  }, [heights, density], holder);
  for (const panel of state.panels) drawMap(panel, stack);
}

// ------------------------------------------------------------------ series

// Times on the axes in UT, whatever the viewer's time zone: "03-16 12:00".
const utLabel = (t) => new Date(t * 1000).toISOString().slice(5, 16).replace("T", " ");
const SERIES_QUANTITIES = ["foF2", "hmF2", "TEC", "Hs", "misfit"];

function seriesSection() {
  const select = document.getElementById("station");
  const holder = document.getElementById("series-charts");
  if (!R.series.length) {
    holder.append(none("no series output in this run"));
    select.parentNode.hidden = true;
    return;
  }
  R.series.forEach((s, k) => select.append(el("option", { value: k }, `${s.station} (${s.run}, ${s.time.length} records)`)));
  let plots = [];
  const show = (k) => {
    plots.forEach((p) => p.destroy());
    holder.textContent = "";
    const s = R.series[k];
    const t = s.time.map((iso) => Date.parse(iso) / 1000);
    plots = SERIES_QUANTITIES.map((name) => {
      const box = el("div", { class: "panel" });
      holder.append(box);
      return new uPlot({
        width: 380, height: 200, title: `${name} (${UNITS[name]})`,
        scales: { x: { time: true } }, legend: { show: false },
        axes: [{ values: (u, ticks) => ticks.map(utLabel), space: 70 }, {}],
        series: [{}, { label: name, stroke: "#1f77b4", width: 1.5, points: { show: true, size: 4 } }],
      }, [t, s[name]], box);
    });
  };
  select.addEventListener("change", () => show(+select.value));
  show(0);
}

// ------------------------------------------------------------------ soundings

function sortedBy(xs, ...ys) {
  const order = xs.map((_, k) => k).filter((k) => xs[k] !== null).sort((a, b) => xs[a] - xs[b]);
  return [order.map((k) => xs[k]), ...ys.map((y) => order.map((k) => y[k]))];
}

const POINTS_ONLY = () => null;

function soundingsSection() {
  const select = document.getElementById("sounding-file");
  const holder = document.getElementById("sounding-chart");
  const statistics = document.getElementById("sounding-statistics");
  if (!R.soundings.length) {
    holder.append(none("the sounding pass did not run"));
    select.parentNode.hidden = true;
    return;
  }
  R.soundings.forEach((s, k) => select.append(el("option", { value: k }, `${s.file} (${s.run}, ${s.height.length} soundings)`)));
  let plot = null;
  const show = (k) => {
    if (plot) plot.destroy();
    holder.textContent = "";
    statistics.textContent = "";
    const s = R.soundings[k];
    plot = new uPlot({
      width: 760, height: 320, title: `${s.file}: observed and model electron density`,
      scales: { x: { time: false }, y: { distr: 3, range: decades } },
      axes: [{ label: "height (km)" }, { label: "electron density (cm⁻³)", size: 70 }],
      series: [{ label: "height (km)" },
        { label: "observed", stroke: "#d62728", paths: POINTS_ONLY, points: { show: true, size: 7, fill: "#d62728" } },
        { label: "model", stroke: "#1f77b4", paths: POINTS_ONLY, points: { show: true, size: 7, fill: "#1f77b4" } }],
    }, sortedBy(s.height, s.observed, s.model), holder);
    if (s.statistics) {
      statistics.append(el("h3", {}, "Statistics"));
      const numeric = s.statistics.rows.length ? s.statistics.rows[0].map((v) => typeof v === "number") : [];
      statistics.append(table(s.statistics.columns,
        s.statistics.rows.map((row) => row.map((v) => (typeof v === "number" && !Number.isInteger(v) ? fmt(v, 4) : v))),
        numeric));
    }
  };
  select.addEventListener("change", () => show(+select.value));
  show(0);
}

// ------------------------------------------------------------------ field

function fieldSection() {
  const holder = document.getElementById("stec-charts");
  if (!R.stec.length) {
    holder.append(none("no vprf-stec table in this run"));
    return;
  }
  // Lines of sight by elevation: low ones cross the most plasma.
  const bands = [[-90, 40, "#d62728", "below 40°"], [40, 60, "#ff7f0e", "40–60°"], [60, 91, "#1f77b4", "60° and above"]];
  for (const table of R.stec) {
    const [vertical, slant, elevation] = sortedBy(table.vertical, table.slant, table.elevation);
    const box = el("div", { class: "panel" });
    holder.append(box);
    const series = bands.map(([, , colour, name]) => ({
      label: `slant TEC, elevation ${name}`, stroke: colour, paths: POINTS_ONLY,
      points: { show: true, size: 5, fill: colour } }));
    const columns = bands.map(([lo, hi]) => slant.map((v, k) => (elevation[k] >= lo && elevation[k] < hi ? v : null)));
    new uPlot({
      width: 560, height: 380, title: `${table.file}: ${vertical.length} lines of sight`,
      scales: { x: { time: false } },
      axes: [{ label: "vertical TEC at the pierce point (TECU)" }, { label: "slant TEC (TECU)" }],
      series: [{ label: "vertical TEC" }, ...series, { label: "slant = vertical", stroke: "#888", width: 1 }],
    }, [vertical, ...columns, vertical], box);
  }
}

// ------------------------------------------------------------------ start

// What the page shows, for tests and the browser's console.
window.vprfReport = {
  get epoch() { return state.epoch; },
  get set() { return state.set; },
  get profile() { return state.profile; },
  stackFile() { return R.maps[state.set].stacks[state.epoch].file; },
  // Client coordinates of node (i, j) of a layer's map: the middle of its cell.
  nodePoint(layer, i, j) {
    const panel = state.panels.find((p) => p.name === layer);
    const stack = R.maps[state.set].stacks[state.epoch];
    const box = panel.canvas.getBoundingClientRect();
    const nx = stack.lon.length, ny = stack.lat.length;
    return { x: box.left + (i + 0.5) * box.width / nx, y: box.top + (ny - 0.5 - j) * box.height / ny };
  },
};

document.getElementById("title").textContent = `${R.title} (vprf ${R.version})`;
document.title = R.title;
overview();
mapsSection();
seriesSection();
soundingsSection();
fieldSection();
document.documentElement.dataset.ready = String(performance.now());
