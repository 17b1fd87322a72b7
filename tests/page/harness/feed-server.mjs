// A fake calendar-feed server on 127.0.0.1: each path answers a set text or status, every request is
// recorded, and a path can be held until the test lets it go.
import http from 'node:http';

export async function startFeedServer() {
  const routes = new Map();
  const requests = [];
  const held = new Map();
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, 'http://127.0.0.1');
    requests.push({ path: url.pathname, search: url.search, method: request.method });
    const answer = () => {
      const route = routes.get(url.pathname);
      const headers = { 'Access-Control-Allow-Origin': '*', 'Content-Type': 'text/calendar; charset=utf-8' };
      if (!route) {
        response.writeHead(404, headers);
        response.end('not found');
        return;
      }
      response.writeHead(route.status || 200, headers);
      response.end(route.body || '');
    };
    const gate = held.get(url.pathname);
    if (gate) {
      gate.waiting.push(answer);
    } else {
      answer();
    }
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', resolve);
  });
  const { port } = server.address();
  return {
    origin: `http://127.0.0.1:${port}`,
    requests,
    serve(path, body, status = 200) {
      routes.set(path, { body, status });
    },
    hold(path) {
      held.set(path, { waiting: [] });
    },
    release(path) {
      const gate = held.get(path);
      held.delete(path);
      if (gate) for (const answer of gate.waiting) answer();
    },
    heldCount(path) {
      const gate = held.get(path);
      return gate ? gate.waiting.length : 0;
    },
    close: () => new Promise((resolve) => {
      server.closeAllConnections();
      server.close(() => resolve());
    }),
  };
}

// An iCalendar text from event lines (each event an array of content lines, without BEGIN/END).
export function icsText(events, { extra = [] } = {}) {
  const lines = ['BEGIN:VCALENDAR', 'VERSION:2.0', 'PRODID:-//Vorn Do tests//EN', ...extra];
  for (const event of events) lines.push('BEGIN:VEVENT', ...event, 'END:VEVENT');
  lines.push('END:VCALENDAR');
  return `${lines.join('\r\n')}\r\n`;
}

export const COPENHAGEN_VTIMEZONE = [
  'BEGIN:VTIMEZONE',
  'TZID:Europe/Copenhagen',
  'BEGIN:DAYLIGHT',
  'TZOFFSETFROM:+0100',
  'TZOFFSETTO:+0200',
  'TZNAME:CEST',
  'DTSTART:19700329T020000',
  'RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU',
  'END:DAYLIGHT',
  'BEGIN:STANDARD',
  'TZOFFSETFROM:+0200',
  'TZOFFSETTO:+0100',
  'TZNAME:CET',
  'DTSTART:19701025T030000',
  'RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU',
  'END:STANDARD',
  'END:VTIMEZONE',
];
