// Script of the administration pages: fetching, formats, cards, charts and
// the two pages (overview and game). Names come from players, so data only
// ever enters the page as text nodes, never as markup.
"use strict";

(() => {
  const REFRESH_MS = 5000;

  const MODE_LABELS = {
    Free: "serbest",
    Coop: "ortak (yapay zekâya karşı)",
    Teams: "takımlar",
    Operation: "harekât",
    Front: "cephe",
    Coalition: "koalisyon",
  };
  const SIZE_LABELS = {
    Small: "küçük",
    Medium: "orta",
    Large: "büyük",
    Huge: "dev",
    World: "dünya",
  };
  const PALETTE = ["#c8a45a", "#7fb069", "#e07a5f", "#6fa8dc", "#b48ead",
                   "#f2cc8f", "#81b29a", "#e9c46a", "#a3c4f3", "#f4a261"];
  const GOOD = "#7fb069";
  const BAD = "#e07a5f";

  const modeLabel = (mode) => (Object.hasOwn(MODE_LABELS, mode) ? MODE_LABELS[mode] : String(mode));
  const sizeLabel = (size) => (Object.hasOwn(SIZE_LABELS, size) ? SIZE_LABELS[size] : String(size));

  // ---------------------------------------------------------------- fetching

  // Seeds are 64-bit: kept as their exact decimal text where the browser
  // hands the reviver the source of each number.
  const reviver = (key, value, context) =>
    key === "seed" && context && typeof context.source === "string" ? context.source : value;

  async function fetchJson(url) {
    const answer = await fetch(url, { cache: "no-store" });
    if (!answer.ok) {
      throw new Error(`HTTP ${answer.status}${answer.statusText ? " " + answer.statusText : ""}: ${url}`);
    }
    return JSON.parse(await answer.text(), reviver);
  }

  // ---------------------------------------------------------------- elements

  // Builds an element; strings among the children become text nodes.
  function el(tag, attributes, ...children) {
    const node = document.createElement(tag);
    for (const [name, value] of Object.entries(attributes || {})) {
      if (name === "class") node.className = value;
      else if (name === "style") Object.assign(node.style, value);
      else node.setAttribute(name, value);
    }
    for (const child of children.flat()) {
      if (child === null || child === undefined) continue;
      node.append(child instanceof Node ? child : document.createTextNode(String(child)));
    }
    return node;
  }

  const byId = (id) => document.getElementById(id);

  // ---------------------------------------------------------------- formats

  const integerFormat = new Intl.NumberFormat("tr-TR", { maximumFractionDigits: 0 });
  const decimalFormats = new Map();
  const fixed = (value, digits) => {
    if (!decimalFormats.has(digits)) {
      decimalFormats.set(digits, new Intl.NumberFormat("tr-TR", {
        minimumFractionDigits: digits,
        maximumFractionDigits: digits,
      }));
    }
    return decimalFormats.get(digits).format(value);
  };
  const fractionFormat = new Intl.NumberFormat("tr-TR", { maximumFractionDigits: 2 });
  // Numbers with the Turkish grouping ("1.234.567"); fractions keep up to two decimals.
  const number = (value) => (Number.isInteger(value) ? integerFormat : fractionFormat).format(value);

  const BYTE_UNITS = ["KB", "MB", "GB"];
  function bytes(value) {
    if (Math.abs(value) < 1024) return `${number(Math.round(value))} B`;
    let scaled = value / 1024;
    let unit = 0;
    while (Math.abs(scaled) >= 1024 && unit < BYTE_UNITS.length - 1) {
      scaled /= 1024;
      unit += 1;
    }
    return `${fixed(scaled, 1)} ${BYTE_UNITS[unit]}`;
  }

  // Durations in seconds: days and hours, else hours and minutes, else minutes and seconds.
  function duration(seconds) {
    const s = Math.max(0, Math.floor(seconds));
    const days = Math.floor(s / 86400);
    const hours = Math.floor((s % 86400) / 3600);
    const minutes = Math.floor((s % 3600) / 60);
    if (days > 0) return `${number(days)} g ${hours} sa`;
    if (hours > 0) return `${hours} sa ${minutes} dk`;
    return `${minutes} dk ${s % 60} sn`;
  }

  const two = (n) => String(n).padStart(2, "0");
  // A game date [year, month, day] as year-month-day.
  const gameDate = (date) => (Array.isArray(date) ? `${date[0]}-${two(date[1])}-${two(date[2])}` : "—");
  // A time of the history (seconds since 1970) as hours and minutes.
  function clock(t) {
    const d = new Date(t * 1000);
    return `${two(d.getHours())}:${two(d.getMinutes())}`;
  }

  function roomState(room) {
    if (room.empty_for !== null && room.empty_for !== undefined) return `boş, ${duration(room.empty_for)} bekliyor`;
    if (!room.started) return "lobide";
    if (room.paused) return "duraklatılmış";
    return `akıyor (hız ${room.speed + 1})`;
  }

  // ---------------------------------------------------------------- cards

  function card(value, label) {
    return el("div", { class: "card" }, el("div", { class: "value" }, value), el("div", { class: "label" }, label));
  }

  function setCards(container, cards) {
    container.replaceChildren(...cards.map(([value, label]) => card(value, label)));
  }

  // ---------------------------------------------------------------- charts

  // Steps of the vertical axis: 1, 2, 2.5, 5 or 10 times a power of ten.
  function niceStep(raw) {
    if (!(raw > 0) || !Number.isFinite(raw)) return 1;
    const power = Math.pow(10, Math.floor(Math.log10(raw)));
    for (const m of [1, 2, 2.5, 5, 10]) {
      if (m * power >= raw * (1 - 1e-12)) return m * power;
    }
    return 10 * power;
  }

  // The point of a sorted series nearest to time t.
  function nearest(points, t) {
    let lo = 0;
    let hi = points.length - 1;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (points[mid][0] < t) lo = mid + 1;
      else hi = mid;
    }
    if (lo > 0 && Math.abs(points[lo - 1][0] - t) <= Math.abs(points[lo][0] - t)) lo -= 1;
    return points[lo];
  }

  // A line chart on a canvas with a title, a legend, axes and a hover tooltip.
  // Series: {name, color?, points: [[t, value], ...]} with t ascending.
  class Chart {
    constructor(container, title, format) {
      this.format = format || number;
      this.series = [];
      this.legend = el("ul", { class: "legend" });
      this.canvas = el("canvas");
      this.empty = el("div", { class: "empty" }, "Henüz yeterli örnek yok (10 saniyede bir alınıyor).");
      this.tooltip = el("div", { class: "tooltip" });
      this.tooltip.hidden = true;
      this.root = el("div", { class: "chart" }, el("h3", {}, title), this.legend, this.canvas, this.empty, this.tooltip);
      container.append(this.root);
      this.canvas.addEventListener("mousemove", (event) => this.hover(event));
      this.canvas.addEventListener("mouseleave", () => { this.tooltip.hidden = true; });
      window.addEventListener("resize", () => this.draw());
    }

    set(series) {
      this.series = series.map((s, i) => ({ ...s, color: s.color || PALETTE[i % PALETTE.length] }));
      this.legend.replaceChildren(...this.series.map((s) => {
        const item = el("li", {}, s.name);
        item.style.setProperty("--swatch", s.color);
        return item;
      }));
      this.draw();
    }

    draw() {
      const enough = this.series.some((s) => s.points.length >= 2);
      this.canvas.hidden = !enough;
      this.empty.hidden = enough;
      if (!enough) {
        this.tooltip.hidden = true;
        return;
      }
      const ratio = window.devicePixelRatio || 1;
      const width = this.canvas.clientWidth || 400;
      const height = this.canvas.clientHeight || 200;
      this.canvas.width = Math.round(width * ratio);
      this.canvas.height = Math.round(height * ratio);
      const g = this.canvas.getContext("2d");
      g.setTransform(ratio, 0, 0, ratio, 0, 0);
      g.clearRect(0, 0, width, height);

      let tMin = Infinity;
      let tMax = -Infinity;
      let vMin = Infinity;
      let vMax = -Infinity;
      for (const s of this.series) {
        for (const [t, v] of s.points) {
          tMin = Math.min(tMin, t);
          tMax = Math.max(tMax, t);
          vMin = Math.min(vMin, v);
          vMax = Math.max(vMax, v);
        }
      }
      if (tMax <= tMin) tMax = tMin + 1;
      const low = Math.min(0, vMin);
      const step = niceStep((vMax - low) / 4);
      let high = Math.ceil(vMax / step) * step;
      if (high <= low) high = low + step;

      g.font = "11px system-ui, sans-serif";
      const ticks = [];
      for (let v = Math.ceil(low / step) * step; v <= high + step * 1e-9; v += step) ticks.push(v);
      const labelWidth = Math.max(...ticks.map((v) => g.measureText(this.format(v)).width));
      const box = { left: Math.ceil(labelWidth) + 10, right: width - 8, top: 8, bottom: height - 20 };
      this.frame = { box, tMin, tMax, low, high };
      const x = (t) => box.left + ((t - tMin) / (tMax - tMin)) * (box.right - box.left);
      const y = (v) => box.bottom - ((v - low) / (high - low)) * (box.bottom - box.top);

      // Grid and the value axis.
      g.strokeStyle = "#2c4058";
      g.fillStyle = "#a89f8a";
      g.lineWidth = 1;
      g.textAlign = "right";
      g.textBaseline = "middle";
      for (const v of ticks) {
        const py = Math.round(y(v)) + 0.5;
        g.beginPath();
        g.moveTo(box.left, py);
        g.lineTo(box.right, py);
        g.stroke();
        g.fillText(this.format(v), box.left - 6, py);
      }
      // Five time labels along the bottom.
      g.textBaseline = "top";
      for (let i = 0; i <= 4; i += 1) {
        const t = tMin + ((tMax - tMin) * i) / 4;
        g.textAlign = i === 0 ? "left" : i === 4 ? "right" : "center";
        g.fillText(clock(t), x(t), box.bottom + 5);
      }
      g.beginPath();
      g.moveTo(box.left + 0.5, box.top);
      g.lineTo(box.left + 0.5, box.bottom + 0.5);
      g.lineTo(box.right, box.bottom + 0.5);
      g.stroke();

      g.lineWidth = 1.5;
      g.lineJoin = "round";
      for (const s of this.series) {
        if (s.points.length === 0) continue;
        g.strokeStyle = s.color;
        g.beginPath();
        s.points.forEach(([t, v], i) => (i === 0 ? g.moveTo(x(t), y(v)) : g.lineTo(x(t), y(v))));
        g.stroke();
      }
    }

    hover(event) {
      if (!this.frame) return;
      const { box, tMin, tMax } = this.frame;
      const rect = this.canvas.getBoundingClientRect();
      const px = event.clientX - rect.left;
      const t = tMin + ((Math.min(Math.max(px, box.left), box.right) - box.left) / (box.right - box.left)) * (tMax - tMin);
      const rows = this.series
        .filter((s) => s.points.length > 0)
        .map((s) => ({ s, point: nearest(s.points, t) }))
        .sort((a, b) => b.point[1] - a.point[1]);
      if (rows.length === 0) return;
      this.tooltip.replaceChildren(
        el("div", { class: "time" }, clock(rows[0].point[0])),
        ...rows.map(({ s, point }) => {
          const line = el("div", { class: "legend-row" }, el("span", { class: "swatch" }), `${s.name}: ${this.format(point[1])}`);
          line.firstChild.style.background = s.color;
          return line;
        }),
      );
      this.tooltip.hidden = false;
      const rootRect = this.root.getBoundingClientRect();
      const left = event.clientX - rootRect.left + 14;
      const maxLeft = this.root.clientWidth - this.tooltip.offsetWidth - 4;
      this.tooltip.style.left = `${Math.max(4, left > maxLeft ? left - this.tooltip.offsetWidth - 28 : left)}px`;
      this.tooltip.style.top = `${event.clientY - rootRect.top + 14}px`;
    }
  }

  // ---------------------------------------------------------------- tables

  function emptyRow(tbody, columns, text) {
    tbody.replaceChildren(el("tr", {}, el("td", { class: "none", colspan: String(columns) }, text)));
  }

  const num = (value) => el("td", { class: "num" }, number(value));

  function swatch(color) {
    const s = el("span", { class: "swatch" });
    if (color) s.style.background = color;
    return s;
  }

  // A bar of `share` (0 to 1) of its cell.
  function bar(share, color) {
    const fill = el("span");
    fill.style.width = `${Math.max(0, Math.min(1, share)) * 100}%`;
    if (color) fill.style.background = color;
    return el("div", { class: "bar" }, fill);
  }

  // ---------------------------------------------------------------- refresh

  // Runs the update at load and then every 5 seconds; a failure shows on the
  // error line until the next success.
  function refresh(update) {
    const error = byId("error");
    const run = async () => {
      try {
        await update();
        error.textContent = "";
      } catch (failure) {
        error.textContent = `Veri alınamadı: ${failure && failure.message ? failure.message : failure}`;
      }
    };
    run();
    setInterval(run, REFRESH_MS);
  }

  const series = (samples, name, value, extra) => ({ name, points: samples.map((s) => [s.t, value(s)]), ...extra });

  // ---------------------------------------------------------------- overview

  function overview() {
    const cards = byId("cards");
    const charts = byId("charts");
    const players = new Chart(charts, "Oyuncular");
    const rooms = new Chart(charts, "Açık oyunlar");
    const traffic = new Chart(charts, "Trafik (saniyede)", bytes);
    const loop = new Chart(charts, "Oyun döngüsü (ms, 50 ms'lik adım başına)", (v) => fixed(v, 1));
    const tbody = byId("rooms").tBodies[0];

    refresh(async () => {
      const [status, history] = await Promise.all([fetchJson("/admin/status.json"), fetchJson("/admin/history.json")]);
      const list = status.rooms || [];
      document.title = `${status.server} — yönetim`;
      byId("heading").textContent = status.server;
      byId("line").textContent =
        `Sürüm ${status.version} · protokol ${status.protocol} · açık ${duration(status.uptime_seconds)} · 5 sn'de bir yenilenir · `;

      const people = list.reduce((sum, room) => sum + room.members.length, 0);
      setCards(cards, [
        [number(status.online), `çevrimiçi (${number(status.connections)} bağlantı)`],
        [number(list.length), "açık oyun" + (status.rooms_pending !== 0 ? ` (+${number(status.rooms_pending)} kuruluyor)` : "")],
        [number(people), "oyunlardaki kişi"],
        [number(status.connections_total), "toplam bağlantı"],
        [number(status.rooms_created_total), "açılan oyun"],
        [`${fixed(status.loop_ms_avg, 2)} ms`, `döngü ort. (en çok ${fixed(status.loop_ms_max, 2)} / 50 ms)`],
        [bytes(status.bytes_out_total), `gönderilen (${number(status.messages_out_total)} mesaj)`],
        [bytes(status.bytes_in_total), `alınan (${number(status.messages_in_total)} mesaj)`],
        [number(status.dropped_slow_total + status.bad_messages_total),
          `sorunlu bağlantı · ${number(status.crash_reports_total)} çökme raporu`],
      ]);

      const samples = history.global || [];
      players.set([
        series(samples, "çevrimiçi", (s) => s.online),
        series(samples, "bağlantı", (s) => s.connections),
      ]);
      rooms.set([series(samples, "oyun", (s) => s.rooms)]);
      traffic.set([
        series(samples, "giden", (s) => s.bytes_out / 10),
        series(samples, "gelen", (s) => s.bytes_in / 10),
      ]);
      loop.set([
        series(samples, "ortalama", (s) => s.loop_ms_avg),
        series(samples, "en çok", (s) => s.loop_ms_max),
      ]);

      if (list.length === 0) {
        emptyRow(tbody, 11, "Açık oyun yok.");
        return;
      }
      tbody.replaceChildren(...list.map((room) => {
        const page = `/admin/room/${room.id}`;
        const members = room.members.length === 0
          ? "—"
          : room.members.map(([name, tag]) => `${name} (${tag === "" ? "izliyor" : tag})`).join(", ");
        return el("tr", {},
          el("td", {}, el("a", { href: page }, `#${room.id}`)),
          el("td", {}, el("a", { href: page }, room.name)),
          el("td", {}, room.owner),
          el("td", {}, modeLabel(room.mode)),
          el("td", {}, sizeLabel(room.size) + (room.packs.length > 0 ? `+${room.packs.join(",")}` : "")),
          el("td", { class: "nowrap" }, gameDate(room.date)),
          el("td", {}, roomState(room)),
          el("td", {}, members + (room.absent > 0 ? ` · ${number(room.absent)} kopuk` : "")),
          num(room.divisions),
          num(room.battles),
          num(room.desyncs));
      }));
    });
  }

  // ---------------------------------------------------------------- game page

  // Game days per real hour over the samples of the last half hour.
  function pace(samples) {
    if (samples.length === 0) return "—";
    const newest = samples[samples.length - 1].t;
    const recent = samples.filter((s) => s.t + 1800 >= newest);
    if (recent.length < 2) return "—";
    const first = recent[0];
    const last = recent[recent.length - 1];
    if (last.t <= first.t) return "—";
    const days = (last.hours - first.hours) / 24;
    return `${number(Math.round(days / ((last.t - first.t) / 3600)))} gün/sa`;
  }

  function game() {
    const id = decodeURIComponent(location.pathname.split("/").pop());
    const cards = byId("cards");
    const charts = byId("charts");
    const power = new Chart(charts, "Ülkelerin gücü (fabrika×3 + bölge + tümen×2)");
    const calendar = new Chart(charts, "Oyun tarihi (1936'dan beri gün)");
    const forces = new Chart(charts, "Tümenler ve muharebeler");
    const people = new Chart(charts, "Oyuncular");
    const countryRows = byId("countries").tBodies[0];
    const warRows = byId("wars").tBodies[0];
    const victory = byId("victory");

    refresh(async () => {
      const data = await fetchJson(`/admin/room/${encodeURIComponent(id)}.json`);
      const room = data.room;
      const samples = data.history || [];
      const countries = new Map(room.countries.map((c) => [c.tag, c]));

      document.title = `${room.name} — Corvane yönetim`;
      byId("heading").textContent = `#${room.id} ${room.name}`;
      byId("line").textContent =
        `Sahibi ${room.owner} · ${modeLabel(room.mode)} · ${sizeLabel(room.size)} harita` +
        (room.packs.length > 0 ? ` + ${room.packs.join(", ")}` : "") +
        ` · tohum ${room.seed} · ${roomState(room)}`;

      const playing = room.members.filter(([, tag]) => tag !== "").length;
      setCards(cards, [
        [gameDate(room.date), "oyun tarihi"],
        [pace(samples), "oyun temposu (son yarım saat)"],
        [`${number(playing)}+${number(room.members.length - playing)}`,
          "oynayan + izleyen" + (room.absent > 0 ? ` · ${number(room.absent)} kopuk` : "")],
        [number(room.countries.length), "ayakta ülke"],
        [number(room.divisions), "tümen"],
        [number(room.battles), "süren muharebe"],
        [number(room.wars.length), "süren savaş"],
        [number(room.desyncs), "eşitleme (farklı dünya hesaplayan istemci)"],
      ]);

      // One power series per tag found in any sample, in order of appearance.
      const tags = [];
      const seen = new Set();
      for (const s of samples) {
        for (const [tag] of s.power) {
          if (!seen.has(tag)) {
            seen.add(tag);
            tags.push(tag);
          }
        }
      }
      power.set(tags.map((tag) => {
        const country = countries.get(tag);
        const points = [];
        for (const s of samples) {
          const pair = s.power.find(([t]) => t === tag);
          if (pair) points.push([s.t, pair[1]]);
        }
        return country ? { name: `${country.name} (${tag})`, color: country.color, points } : { name: tag, points };
      }));
      calendar.set([series(samples, "gün", (s) => s.hours / 24)]);
      forces.set([
        series(samples, "tümen", (s) => s.divisions),
        series(samples, "muharebe", (s) => s.battles),
      ]);
      people.set([
        series(samples, "odada", (s) => s.members),
        series(samples, "kopuk", (s) => s.absent),
        series(samples, "eşitleme", (s) => s.desyncs),
      ]);

      const top = room.countries.length > 0 && room.countries[0].score > 0 ? room.countries[0].score : 1;
      if (room.countries.length === 0) {
        emptyRow(countryRows, 9, "—");
      } else {
        countryRows.replaceChildren(...room.countries.map((c, i) => el("tr", {},
          num(i + 1),
          el("td", {}, swatch(c.color), c.name, el("span", { class: "tag" }, c.tag)),
          el("td", c.player === "" ? { class: "dim" } : {}, c.player === "" ? "yapay zekâ" : c.player),
          num(c.score),
          el("td", {}, bar(c.score / top)),
          num(c.factories),
          num(c.provinces),
          num(c.divisions),
          el("td", {}, c.at_war > 0 ? `${number(c.at_war)} ülkeyle` : "—"))));
      }

      const side = (tag) => {
        const country = countries.get(tag);
        return country ? el("td", {}, swatch(country.color), country.name) : el("td", {}, swatch(null), tag);
      };
      const wars = room.wars
        .map((war, index) => ({ war, index }))
        .sort((a, b) => Math.abs(b.war[2]) - Math.abs(a.war[2]) || a.index - b.index)
        .map(({ war }) => war);
      if (wars.length === 0) {
        emptyRow(warRows, 4, "Süren savaş yok.");
      } else {
        const rows = wars.slice(0, 20).map(([attacker, defender, score]) => {
          const percent = score / 10;
          const fill = el("span", { class: score >= 0 ? "good" : "bad" });
          fill.style.width = `${Math.min(100, Math.abs(percent)) / 2}%`;
          fill.style.background = score >= 0 ? GOOD : BAD;
          return el("tr", {},
            side(attacker),
            side(defender),
            el("td", { class: "num" }, `${percent > 0 ? "+" : ""}${fixed(percent, 1)} %`),
            el("td", {}, el("div", { class: "bar centred" }, fill)));
        });
        if (wars.length > 20) {
          rows.push(el("tr", {}, el("td", { class: "none", colspan: "4" },
            `… ${number(wars.length - 20)} savaş daha (en taraflı olanlar üstte)`)));
        }
        warRows.replaceChildren(...rows);
      }

      victory.hidden = room.victory.length === 0;
      victory.querySelector("tbody").replaceChildren(...room.victory.map(([alliance, points]) =>
        el("tr", {}, el("td", {}, `İttifak ${alliance}`), num(points))));
    });
  }

  if (document.body.dataset.page === "game") game();
  else overview();
})();
