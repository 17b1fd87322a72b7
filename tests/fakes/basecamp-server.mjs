// A fake Basecamp on 127.0.0.1 for tests and benchmarks: the authorisation page, the identity document,
// projects, people, to-do sets, to-do lists, to-dos and completions, and the sign-in server's token
// function (authorisation code -> vorndo://oauth-callback, and the token refresh). One origin serves all.
// Run as a program it prints {"origin": ...} on one line and serves until stdin closes; /__control/...
// lets another process add and change to-dos and read what happened.
import http from 'node:http';
import { randomBytes } from 'node:crypto';
import { pathToFileURL } from 'node:url';

export const ACCOUNT_ID = 4100001;
export const EMAIL = 'ada@example.com';

function token(prefix) {
  return `${prefix}-${randomBytes(12).toString('hex')}`;
}

export function createFakeBasecamp({ clientId = 'test-client', email = EMAIL } = {}) {
  const state = {
    clientId,
    email,
    accessTokens: new Set(),
    refreshTokens: new Set(),
    codes: new Map(),
    projects: [],
    people: new Map(), // projectId -> [{ email_address }]
    lists: new Map(), // listId -> { id, name, projectId }
    todos: new Map(), // todoId -> to-do, with listId and projectId
    nextId: 9000001,
    log: [], // { method, path, auth }
    refreshCount: 0,
    failNext: new Map(), // "METHOD path" -> status
    refreshStatus: 200,
    omitRefreshToken: false,
    accounts: null,
  };

  function nextId() {
    state.nextId += 1;
    return state.nextId;
  }

  function now() {
    return new Date().toISOString();
  }

  const api = {
    state,
    issueTokens() {
      const access = token('access');
      const refresh = token('refresh');
      state.accessTokens.add(access);
      state.refreshTokens.add(refresh);
      return { access, refresh };
    },
    expireAccessTokens() {
      state.accessTokens.clear();
    },
    addProject(name, { people = [email], todoListNames = [] } = {}) {
      const id = nextId();
      const todosetId = nextId();
      state.projects.push({ id, name, todosetId });
      state.people.set(id, people.map((address) => ({ id: nextId(), email_address: address })));
      const lists = todoListNames.map((listName) => api.addList(id, listName));
      return { id, todosetId, lists };
    },
    addList(projectId, name) {
      const id = nextId();
      state.lists.set(id, { id, name, projectId });
      return id;
    },
    addTodo(listId, content, { completed = false, description = '', updatedAt = now(), createdAt = updatedAt, completedAt = null } = {}) {
      const list = state.lists.get(listId);
      const id = nextId();
      const todo = {
        id,
        content,
        description,
        completed,
        completion: completed ? { created_at: completedAt || updatedAt } : undefined,
        created_at: createdAt,
        updated_at: updatedAt,
        listId,
        projectId: list.projectId,
      };
      state.todos.set(id, todo);
      return todo;
    },
    updateTodo(id, changes) {
      const todo = state.todos.get(id);
      Object.assign(todo, changes, { updated_at: changes.updated_at || now() });
      if (Object.hasOwn(changes, 'completed')) {
        todo.completion = changes.completed ? { created_at: todo.updated_at } : undefined;
      }
      return todo;
    },
    todosOf(listId) {
      return [...state.todos.values()].filter((todo) => todo.listId === listId);
    },
    requests(filter = () => true) {
      return state.log.filter(filter);
    },
  };

  function publicTodo(todo) {
    const { listId, projectId, ...rest } = todo;
    return rest;
  }

  function send(response, status, body, headers = {}) {
    const text = body === undefined ? '' : JSON.stringify(body);
    response.writeHead(status, { 'Content-Type': 'application/json', ...headers });
    response.end(text);
  }

  function bearer(request) {
    const header = request.headers.authorization || '';
    return header.startsWith('Bearer ') ? header.slice(7) : null;
  }

  async function readBody(request) {
    const chunks = [];
    for await (const chunk of request) chunks.push(chunk);
    const text = Buffer.concat(chunks).toString('utf8');
    if (text === '') return null;
    try {
      return JSON.parse(text);
    } catch {
      return undefined;
    }
  }

  async function handle(request, response, origin) {
    const url = new URL(request.url, origin);
    const path = url.pathname;
    const method = request.method;
    if (!path.startsWith('/__control/')) state.log.push({ method, path, search: url.search, auth: request.headers.authorization || null });
    const failure = state.failNext.get(`${method} ${path}${url.search}`);
    if (failure !== undefined) {
      state.failNext.delete(`${method} ${path}${url.search}`);
      return send(response, failure, { error: 'Injected failure' });
    }

    // Authorisation page: the user approves at once.
    if (method === 'GET' && path === '/authorization/new') {
      const redirect = url.searchParams.get('redirect_uri');
      if (url.searchParams.get('client_id') !== state.clientId || !redirect) return send(response, 400, { error: 'bad client' });
      const code = token('code');
      state.codes.set(code, true);
      const target = new URL(redirect);
      target.searchParams.set('code', code);
      if (url.searchParams.has('state')) target.searchParams.set('state', url.searchParams.get('state'));
      response.writeHead(302, { Location: target.toString() });
      return response.end();
    }

    // The sign-in server's token function.
    if (path === '/auth') {
      if (method === 'GET') {
        const code = url.searchParams.get('code');
        const callback = new URL('vorndo://oauth-callback');
        if (!state.codes.delete(code)) {
          callback.searchParams.set('error', 'invalid_grant');
          callback.searchParams.set('error_description', 'The authorisation code is not valid');
        } else {
          const { access, refresh } = api.issueTokens();
          callback.searchParams.set('access_token', access);
          callback.searchParams.set('refresh_token', refresh);
          callback.searchParams.set('expires_in', '1209600');
        }
        if (url.searchParams.has('state')) callback.searchParams.set('state', url.searchParams.get('state'));
        response.writeHead(302, { Location: callback.toString() });
        return response.end();
      }
      if (method === 'POST') {
        const body = await readBody(request);
        state.refreshCount += 1;
        if (state.refreshStatus !== 200) return send(response, state.refreshStatus, { error: 'refresh refused' });
        if (!body || !state.refreshTokens.has(body.refresh_token)) return send(response, 400, { error: 'invalid_grant' });
        const access = token('access');
        state.accessTokens.add(access);
        const answer = { access_token: access, expires_in: 1209600 };
        if (!state.omitRefreshToken) {
          const refresh = token('refresh');
          state.refreshTokens.add(refresh);
          answer.refresh_token = refresh;
        }
        return send(response, 200, answer);
      }
    }

    if (path.startsWith('/__control/')) return control(request, response, url);

    if (!state.accessTokens.has(bearer(request))) return send(response, 401, { error: 'OAuth token expired (old age)' });

    if (method === 'GET' && path === '/authorization.json') {
      return send(response, 200, {
        identity: { id: 1, first_name: 'Ada', email_address: state.email },
        accounts: state.accounts || [{ product: 'bc3', id: ACCOUNT_ID, name: 'Example Co', href: `${origin}/${ACCOUNT_ID}` }],
      });
    }

    const prefix = `/${ACCOUNT_ID}`;
    if (!path.startsWith(`${prefix}/`)) return send(response, 404, { error: 'Not found' });
    const rest = path.slice(prefix.length);
    let m;
    if (method === 'GET' && rest === '/projects.json') {
      return send(response, 200, state.projects.map(({ id, name }) => ({ id, name })));
    }
    if (method === 'GET' && (m = rest.match(/^\/projects\/(\d+)\/people\.json$/))) {
      return send(response, 200, state.people.get(Number(m[1])) || []);
    }
    if (method === 'GET' && (m = rest.match(/^\/projects\/(\d+)\.json$/))) {
      const project = state.projects.find((p) => p.id === Number(m[1]));
      if (!project) return send(response, 404, { error: 'Not found' });
      return send(response, 200, {
        id: project.id,
        name: project.name,
        dock: [
          { name: 'message_board', url: `${origin}${prefix}/buckets/${project.id}/message_boards/1.json` },
          { name: 'todoset', url: project.todosetUrl || `${origin}${prefix}/buckets/${project.id}/todosets/${project.todosetId}.json` },
        ],
      });
    }
    if (method === 'GET' && (m = rest.match(/^\/buckets\/(\d+)\/todosets\/(\d+)\/todolists\.json$/))) {
      const lists = [...state.lists.values()].filter((l) => l.projectId === Number(m[1]));
      return send(response, 200, lists.map(({ id, name }) => ({ id, name })));
    }
    if ((m = rest.match(/^\/buckets\/(\d+)\/todolists\/(\d+)\/todos\.json$/))) {
      const listId = Number(m[2]);
      if (!state.lists.has(listId)) return send(response, 404, { error: 'Not found' });
      if (method === 'GET') {
        const wantCompleted = url.searchParams.get('completed') === 'true';
        return send(response, 200, api.todosOf(listId).filter((t) => t.completed === wantCompleted).map(publicTodo));
      }
      if (method === 'POST') {
        const body = await readBody(request);
        if (!body || typeof body.content !== 'string') return send(response, 400, { error: 'content needed' });
        const todo = api.addTodo(listId, body.content, { description: body.description || '' });
        return send(response, 201, publicTodo(todo));
      }
    }
    if ((m = rest.match(/^\/buckets\/(\d+)\/todos\/(\d+)(\/completion)?\.json$/))) {
      const todo = state.todos.get(Number(m[2]));
      if (!todo) return send(response, 404, { error: 'Not found' });
      if (m[3]) {
        if (method === 'POST') api.updateTodo(todo.id, { completed: true });
        else if (method === 'DELETE') api.updateTodo(todo.id, { completed: false });
        else return send(response, 405, { error: 'Method not allowed' });
        response.writeHead(204);
        return response.end();
      }
      if (method === 'PUT') {
        const body = await readBody(request);
        if (!body || typeof body.content !== 'string') return send(response, 400, { error: 'content needed' });
        const changes = { content: body.content };
        if (Object.hasOwn(body, 'description')) changes.description = body.description;
        return send(response, 200, publicTodo(api.updateTodo(todo.id, changes)));
      }
      if (method === 'DELETE') {
        state.todos.delete(todo.id);
        response.writeHead(204);
        return response.end();
      }
    }
    return send(response, 404, { error: 'Not found' });
  }

  async function control(request, response, url) {
    const body = request.method === 'GET' ? null : await readBody(request);
    const path = url.pathname;
    if (path === '/__control/setup' && request.method === 'POST') {
      const project = api.addProject(body.projectName, { todoListNames: [body.listName] });
      return send(response, 200, { projectId: project.id, listId: project.lists[0] });
    }
    if (path === '/__control/todos' && request.method === 'POST') {
      return send(response, 200, publicTodo(api.addTodo(body.listId, body.content, body)));
    }
    let m;
    if ((m = path.match(/^\/__control\/todos\/(\d+)$/)) && request.method === 'PUT') {
      return send(response, 200, publicTodo(api.updateTodo(Number(m[1]), body)));
    }
    if (path === '/__control/state') {
      return send(response, 200, {
        todos: [...state.todos.values()].map((t) => ({ ...publicTodo(t), listId: t.listId })),
        log: state.log,
        refreshCount: state.refreshCount,
      });
    }
    return send(response, 404, { error: 'Not found' });
  }

  const server = http.createServer((request, response) => {
    handle(request, response, api.origin).catch((error) => send(response, 500, { error: String(error) }));
  });

  api.start = () => new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      api.origin = `http://127.0.0.1:${server.address().port}`;
      resolve(api.origin);
    });
  });
  api.close = () => new Promise((resolve) => {
    server.closeAllConnections();
    server.close(() => resolve());
  });
  return api;
}

if (import.meta.url === pathToFileURL(process.argv[1] || '').href) {
  const fake = createFakeBasecamp({ clientId: process.env.FAKE_CLIENT_ID || 'test-client' });
  const origin = await fake.start();
  process.stdout.write(`${JSON.stringify({ origin })}\n`);
  process.stdin.resume();
  process.stdin.on('end', () => fake.close().then(() => process.exit(0)));
}
