"use strict";

/* Calendar feeds: reads one iCalendar feed (fetch, parse with ical.js, loaded by the first sync, keep the
   marked events inside the date window) and turns its events into plan notes and lines. The plan view
   merges them (plan-feeds.js). */

const CalendarSync = (function () {
  const MARKER = 'vorn-do';
  const DAY_MS = 24 * 60 * 60 * 1000;

  function pad2(value) {
    return String(value).padStart(2, '0');
  }

  // The date key (YYYY-MM-DD) of an instant, from its UTC date or from its local one.
  function formatDateKey(date, useUTC) {
    if (!(date instanceof Date) || Number.isNaN(date.getTime())) return null;
    if (useUTC) return `${date.getUTCFullYear()}-${pad2(date.getUTCMonth() + 1)}-${pad2(date.getUTCDate())}`;
    return `${date.getFullYear()}-${pad2(date.getMonth() + 1)}-${pad2(date.getDate())}`;
  }

  // webcal is read over https; a query parameter with the time keeps caches from answering.
  function feedRequestUrl(url, nowMs) {
    let address = String(url);
    if (address.startsWith('webcal://')) address = 'https://' + address.slice('webcal://'.length);
    return `${address}${address.includes('?') ? '&' : '?'}_=${nowMs}`;
  }

  function httpFetcher() {
    if (typeof braelAPI !== 'undefined' && braelAPI && typeof braelAPI.fetch === 'function') {
      return (url) => braelAPI.fetch(url, { method: 'GET' });
    }
    const shell = window.__BRAEL__;
    if (shell && shell.http && typeof shell.http.fetch === 'function') {
      return async (url) => {
        const answer = await shell.http.fetch(url, { method: 'GET' });
        const status = answer && typeof answer.status === 'number' ? answer.status : 0;
        return { ok: status >= 200 && status <= 299, status, text: async () => String(answer.body ?? '') };
      };
    }
    return (url) => window.fetch(url, { method: 'GET' });
  }

  async function fetchCalendarData(url) {
    try {
      const response = await httpFetcher()(feedRequestUrl(url, Date.now()));
      if (!response || !response.ok) throw new Error(`HTTP error! status: ${response ? response.status : 0}`);
      const text = await response.text();
      if (typeof text !== 'string') throw new Error('The calendar answered no text');
      return text;
    } catch (error) {
      console.error('[CalendarSync] Error fetching calendar:', error);
      throw error;
    }
  }

  function textOf(event, name) {
    const value = event.component.getFirstPropertyValue(name);
    return value === null || value === undefined ? '' : String(value);
  }

  function instantOf(time) {
    if (!time) return null;
    if (time.isDate) return new Date(Date.UTC(time.year, time.month - 1, time.day));
    const date = time.toJSDate();
    return Number.isNaN(date.getTime()) ? null : date;
  }

  function durationDaysOf(start, end) {
    if (!start || !end) return 1;
    return Math.ceil((end.getTime() - start.getTime()) / DAY_MS);
  }

  // A time that names a zone is converted with the feed's own VTIMEZONE definitions: ical.js looks the
  // zone up in the parsed tree, which is why the events are read from that tree and not one by one.
  function parseICS(icsText) {
    if (typeof ICAL === 'undefined' || !ICAL || typeof ICAL.parse !== 'function') {
      throw new Error('ICAL.js library not loaded');
    }
    try {
      const root = new ICAL.Component(ICAL.parse(String(icsText)));
      const events = [];
      for (const component of root.getAllSubcomponents('vevent')) {
        const event = new ICAL.Event(component);
        const startTime = event.startDate;
        const endTime = startTime ? event.endDate : null;
        const isAllDay = Boolean(startTime && startTime.isDate);
        const startDate = instantOf(startTime);
        const endDate = instantOf(endTime);
        const description = textOf(event, 'description');
        const recurrence = event.recurrenceId;
        const record = {
          uid: textOf(event, 'uid'),
          summary: textOf(event, 'summary'),
          description,
          startDate,
          endDate,
          isAllDay,
          location: textOf(event, 'location'),
          durationDays: durationDaysOf(startDate, endDate),
          recurrenceId: recurrence ? recurrence.toString() : null,
        };
        if (description.toLowerCase().includes(MARKER)) {
          console.log('[CalendarSync] Parsing event:', { startDate, endDate, isAllDay });
        }
        events.push(record);
      }
      return events;
    } catch (error) {
      console.error('[CalendarSync] Error parsing ICS:', error);
      throw error;
    }
  }

  function hasMarker(event) {
    return String(event.description || '').trim().toLowerCase().startsWith(MARKER);
  }

  // From today's day number two months back to today one year ahead, local midnights; a day number past
  // the end of a month runs over into the next, as Date does.
  function dateWindow(now) {
    return {
      start: new Date(now.getFullYear(), now.getMonth() - 2, now.getDate()),
      end: new Date(now.getFullYear() + 1, now.getMonth(), now.getDate()),
    };
  }

  function filterVornDoEvents(events, now = new Date()) {
    const range = dateWindow(now);
    return events.filter((event) => {
      if (!hasMarker(event) || !(event.startDate instanceof Date)) return false;
      const end = event.endDate instanceof Date ? event.endDate : event.startDate;
      return end.getTime() >= range.start.getTime() && event.startDate.getTime() <= range.end.getTime();
    });
  }

  function getDisplayText(event) {
    let text = String(event.description || '').trim();
    if (text.toLowerCase().startsWith(MARKER)) text = text.slice(MARKER.length).replace(/^[\s:,-]*/, '');
    text = text.trim();
    if (text) return text;
    const summary = String(event.summary || '').trim();
    return summary || 'Calendar Event';
  }

  // The part of an item's id that names the event: its UID, and the occurrence when the feed overrides one
  // occurrence of a repeating event with its own VEVENT (same UID, its own RECURRENCE-ID).
  function occurrenceKey(event) {
    const uid = event.uid || `${event.startDate ? event.startDate.toISOString() : ''}|${event.summary || ''}`;
    return event.recurrenceId ? `${uid}@${event.recurrenceId}` : uid;
  }

  function convertToNote(event) {
    if (!(event.startDate instanceof Date)) return null;
    return {
      id: `cal-${occurrenceKey(event)}`,
      text: getDisplayText(event),
      dateKey: formatDateKey(event.startDate, event.isAllDay),
      offsetX: 0,
      isCalendarEvent: true,
      calendarEventUid: event.uid,
    };
  }

  function convertToLine(event) {
    if (!(event.startDate instanceof Date) || !(event.endDate instanceof Date)) return null;
    let end = event.endDate;
    // An all-day event's end is the day after its last day.
    if (event.isAllDay && event.durationDays > 1) end = new Date(end.getTime() - DAY_MS);
    const label = getDisplayText(event);
    const line = {
      id: `cal-line-${occurrenceKey(event)}`,
      label,
      startDate: formatDateKey(event.startDate, event.isAllDay),
      endDate: formatDateKey(end, event.isAllDay),
      startOffsetX: 40,
      endOffsetX: 200,
      color: '#6366f1',
      width: 8,
      isCalendarEvent: true,
      calendarEventUid: event.uid,
    };
    console.log('[CalendarSync] Converting Line:', label, line.startDate, line.endDate);
    return line;
  }

  // Two items of one feed never share an id, even when the feed repeats an event word for word.
  function uniqueIds(items) {
    const seen = new Map();
    for (const item of items) {
      const count = seen.get(item.id) || 0;
      seen.set(item.id, count + 1);
      if (count > 0) item.id = `${item.id}#${count + 1}`;
    }
    return items;
  }

  function convertEvents(events) {
    const notes = [];
    const lines = [];
    for (const event of events) {
      if (event.isAllDay && event.durationDays > 1) {
        const line = convertToLine(event);
        if (line) lines.push(line);
      } else {
        const note = convertToNote(event);
        if (note) notes.push(note);
      }
    }
    return { notes: uniqueIds(notes), lines: uniqueIds(lines) };
  }

  // The parser is a large script that only a sync needs: the first sync loads it, not the page's start.
  const PARSER_SCRIPT = 'lib/ical.js';
  let parserLoading = null;

  function loadParser() {
    if (typeof ICAL !== 'undefined' && ICAL && typeof ICAL.parse === 'function') return Promise.resolve();
    if (parserLoading === null) {
      parserLoading = new Promise((resolve, reject) => {
        const script = document.createElement('script');
        script.src = PARSER_SCRIPT;
        script.addEventListener('load', () => resolve());
        script.addEventListener('error', () => {
          // A later sync tries again.
          parserLoading = null;
          script.remove();
          reject(new Error('ICAL.js library not loaded'));
        });
        document.head.append(script);
      });
    }
    return parserLoading;
  }

  async function syncCalendar(url) {
    console.log('[CalendarSync] Syncing calendar');
    const text = await fetchCalendarData(url);
    console.log('[CalendarSync] Fetched ICS data, length:', text.length);
    await loadParser();
    const events = parseICS(text);
    console.log('[CalendarSync] Parsed events:', events.length);
    const kept = filterVornDoEvents(events);
    console.log('[CalendarSync] Filtered VORN-DO events:', kept.length);
    const { notes, lines } = convertEvents(kept);
    console.log('[CalendarSync] Generated:', { notes: notes.length, lines: lines.length });
    return { notes, lines, lastSync: new Date().toISOString(), eventCount: kept.length };
  }

  return {
    syncCalendar,
    fetchCalendarData,
    loadParser,
    parseICS,
    filterVornDoEvents,
    convertToNote,
    convertToLine,
    convertEvents,
    getDisplayText,
    formatDateKey,
    feedRequestUrl,
  };
})();
window.CalendarSync = CalendarSync;
