// The one script shared by every page the client shows: reading a list
// document beside the page, drawing rows from a <template> with text only,
// the pop-up menu, selection, and the command URLs the program catches.
//
// Command URLs (the program's hidden command browser takes every window a
// page opens and never loads it):
//   play link:  <media URL>?id=<videoid>&caption=<title>&type=<type text>&action=<word>
//   other:      http://command.invalid/?<name>=<value>&...&action=<word>
//   category:   http://category.invalid/?caption=<caption>
// Every value is encodeURIComponent (UTF-8); names and order as written.
// ".invalid" never resolves, so a command that escaped the program would
// reach nobody.
"use strict";

var Kembo = (function () {
  var COMMAND_BASE = "http://command.invalid/";
  var CATEGORY_BASE = "http://category.invalid/";

  // ---- command URLs ----

  function query(pairs) {
    return pairs.map(function (pair) {
      return pair[0] + "=" + encodeURIComponent(pair[1] == null ? "" : String(pair[1]));
    }).join("&");
  }

  function isWebUrl(text) {
    return /^https?:\/\/[^\s]+$/i.test(text || "");
  }

  // A video's play link with an action word; null when the record's media URL
  // is not a web address (a "javascript:" or file address never becomes a
  // window).
  function playLink(video, action) {
    if (!isWebUrl(video.url))
      return null;
    var pairs = [["caption", video.title], ["type", video.subject]];
    if (action)
      pairs.push(["action", action]);
    // "#" would end the address before the query; nothing else of the media
    // URL is touched because it is the engine's key of the job.
    return video.url.replace(/#/g, "%23") + "?id=" + encodeURIComponent(video.videoid) +
      "&" + query(pairs);
  }

  function commandUrl(pairs) {
    return COMMAND_BASE + "?" + query(pairs);
  }

  function categoryUrl(caption) {
    return CATEGORY_BASE + "?" + query([["caption", caption]]);
  }

  function send(url) {
    if (url)
      window.open(url, "_blank");
  }

  // ---- list documents ----

  // Reads an XML file beside the page; calls done(document) or done(null)
  // when it is missing or does not parse.
  function loadDocument(name, done) {
    var request = new XMLHttpRequest();
    var finished = false;
    function finish(document) {
      if (finished)
        return;
      finished = true;
      done(document);
    }
    try {
      request.open("GET", name + "?t=" + Date.now(), true);
      request.overrideMimeType("text/xml");
      request.onload = function () {
        var ok = request.status === 0 || (request.status >= 200 && request.status < 300);
        var document = ok ? request.responseXML : null;
        if (document && document.getElementsByTagName("parsererror").length)
          document = null;
        finish(document && document.documentElement ? document : null);
      };
      request.onerror = function () { finish(null); };
      request.send();
    } catch (error) {
      finish(null);
    }
  }

  function childElements(element, name) {
    var found = [];
    if (!element)
      return found;
    for (var child = element.firstElementChild; child; child = child.nextElementSibling) {
      if (!name || child.tagName === name)
        found.push(child);
    }
    return found;
  }

  function childText(element, name) {
    var first = childElements(element, name)[0];
    return first ? first.textContent.trim() : "";
  }

  // The records of a list: the root's children with the record name.
  function records(document, recordName) {
    return document ? childElements(document.documentElement, recordName) : [];
  }

  // Every child element of a record as a plain object of texts.
  function fieldsOf(record) {
    var fields = {};
    childElements(record).forEach(function (child) {
      if (!(child.tagName in fields))
        fields[child.tagName] = child.textContent.trim();
    });
    return fields;
  }

  function rootNumber(document, attribute) {
    if (!document)
      return 0;
    var value = parseInt(document.documentElement.getAttribute(attribute), 10);
    return isNaN(value) ? 0 : value;
  }

  // ---- texts ----

  var BADGES = { flv: "FLV", mp4: "MP4", mp3: "MP3", wma: "WMA", wmv: "WMV", rm: "RM", rmvb: "RM",
                 flash: "FLV", swf: "SWF", avi: "AVI", asf: "ASF" };

  // The type badge: from the media URL's extension, else from the type text.
  function badgeText(video) {
    var path = (video.url || "").split(/[?#]/)[0];
    var extension = /\.([a-z0-9]{1,5})$/i.exec(path);
    if (extension && BADGES[extension[1].toLowerCase()])
      return BADGES[extension[1].toLowerCase()];
    var type = (video.subject || "").replace(/[\[\]\s]/g, "").toLowerCase();
    return BADGES[type] || type.toUpperCase().slice(0, 5);
  }

  function formatBytes(text) {
    var bytes = Number(text);
    if (!isFinite(bytes) || bytes <= 0)
      return "0 B";
    var units = ["B", "KB", "MB", "GB", "TB"];
    var unit = 0;
    while (bytes >= 1024 && unit < units.length - 1) {
      bytes /= 1024;
      unit++;
    }
    return (unit === 0 ? String(bytes) : bytes.toFixed(bytes < 10 ? 1 : 0)) + " " + units[unit];
  }

  function percentOf(text) {
    var value = parseInt(text, 10);
    if (isNaN(value))
      return 0;
    return Math.max(0, Math.min(100, value));
  }

  // A value the program passes on from a request address may still be
  // form-encoded; shown only when it decodes as UTF-8, else left out.
  function readable(text) {
    text = text == null ? "" : String(text);
    if (text.indexOf("%") < 0 && text.indexOf("+") < 0)
      return text;
    try {
      return decodeURIComponent(text.replace(/\+/g, " "));
    } catch (error) {
      return "";
    }
  }

  // ---- drawing ----

  function cloneTemplate(id) {
    return document.getElementById(id).content.firstElementChild.cloneNode(true);
  }

  function part(element, name) {
    return element.querySelector('[data-part="' + name + '"]');
  }

  function setText(element, name, text) {
    var target = part(element, name);
    if (target)
      target.textContent = text == null ? "" : String(text);
    return target;
  }

  // The thumbnail of a row: the portal's picture over the placeholder, which
  // shows when there is no picture or it fails to load.
  function setThumbnail(element, pictureUrl) {
    var image = part(element, "pic");
    if (!image)
      return;
    image.addEventListener("error", function () { image.classList.add("failed"); });
    if (isWebUrl(pictureUrl))
      image.src = pictureUrl;
    else
      image.classList.add("failed");
  }

  function showEmpty(list, empty, isEmpty) {
    list.hidden = isEmpty;
    empty.hidden = !isEmpty;
  }

  // ---- selection ----

  var selectedRow = null;

  function select(row) {
    if (selectedRow && selectedRow !== row)
      selectedRow.classList.remove("selected");
    selectedRow = row;
    if (row)
      row.classList.add("selected");
  }

  function selected() {
    return selectedRow;
  }

  // ---- pop-up menu ----

  var menu = null;

  function menuElement() {
    if (!menu) {
      menu = document.createElement("ul");
      menu.className = "menu";
      menu.hidden = true;
      menu.setAttribute("role", "menu");
      menu.addEventListener("mousedown", function (event) { event.stopPropagation(); });
      document.body.appendChild(menu);
    }
    return menu;
  }

  // items: { label, run, danger, disabled } or "-" for a separator.
  function showMenu(x, y, items) {
    if (!items.length)
      return;
    var element = menuElement();
    element.textContent = "";
    items.forEach(function (item) {
      var entry = document.createElement("li");
      if (item === "-") {
        entry.className = "separator";
      } else {
        entry.textContent = item.label;
        entry.setAttribute("role", "menuitem");
        if (item.danger)
          entry.classList.add("danger");
        entry.addEventListener("click", function () {
          hideMenu();
          item.run();
        });
      }
      element.appendChild(entry);
    });
    element.hidden = false;
    var width = element.offsetWidth;
    var height = element.offsetHeight;
    element.style.left = Math.max(0, Math.min(x, window.innerWidth - width - 2)) + "px";
    element.style.top = Math.max(0, Math.min(y, window.innerHeight - height - 2)) + "px";
  }

  function hideMenu() {
    if (menu)
      menu.hidden = true;
  }

  function menuShown() {
    return !!menu && !menu.hidden;
  }

  document.addEventListener("mousedown", hideMenu);
  document.addEventListener("keydown", function (event) {
    if (event.key === "Escape")
      hideMenu();
  });
  window.addEventListener("blur", hideMenu);
  window.addEventListener("scroll", hideMenu, true);
  window.addEventListener("resize", hideMenu);

  // Wires a drawn row: a click selects it, a double click runs its main
  // action, the right button and its "more" button open its menu.
  function attachRow(row, menuItems, mainAction) {
    row.addEventListener("mousedown", function () { select(row); });
    row.addEventListener("click", function () { select(row); });
    row.addEventListener("contextmenu", function (event) {
      event.preventDefault();
      select(row);
      showMenu(event.clientX, event.clientY, menuItems());
    });
    if (mainAction) {
      row.addEventListener("dblclick", function (event) {
        if (event.target.closest("button"))
          return;
        mainAction();
      });
    }
    var more = part(row, "more");
    if (more) {
      more.addEventListener("mousedown", function (event) { event.stopPropagation(); select(row); });
      more.addEventListener("click", function (event) {
        event.stopPropagation();
        select(row);
        if (menuShown()) {
          hideMenu();
          return;
        }
        var box = more.getBoundingClientRect();
        showMenu(box.right - 120, box.bottom + 2, menuItems());
      });
    }
  }

  function onButton(row, name, run) {
    var button = part(row, name);
    if (!button)
      return;
    if (!run) {
      button.disabled = true;
      return;
    }
    button.addEventListener("click", function (event) {
      event.stopPropagation();
      select(row);
      run();
    });
  }

  // A button that acts only on a second click within a few seconds; the
  // first click turns it into its confirmation caption.
  function confirmButton(button, confirmCaption, run) {
    var caption = button.textContent;
    var timer = 0;
    button.addEventListener("click", function () {
      if (timer) {
        clearTimeout(timer);
        timer = 0;
        button.textContent = caption;
        button.classList.remove("primary");
        run();
        return;
      }
      button.textContent = confirmCaption;
      button.classList.add("primary");
      timer = setTimeout(function () {
        timer = 0;
        button.textContent = caption;
        button.classList.remove("primary");
      }, 3000);
    });
  }

  // ---- video rows shared by the main list pages ----

  function videoOf(record) {
    var fields = fieldsOf(record);
    ["subject", "title", "videoid", "url", "pic", "playtime", "hits", "intro", "type2"].forEach(function (name) {
      if (fields[name] == null)
        fields[name] = "";
    });
    return fields;
  }

  function videoMenuItem(label, video, action, danger) {
    var link = playLink(video, action);
    return { label: label, danger: !!danger, run: function () { send(link); } };
  }

  // Title, badge, duration, hits and thumbnail of a video row or card.
  function fillVideo(row, video) {
    setText(row, "title", video.title || "（无标题）");
    var title = part(row, "title");
    if (title)
      title.title = video.title;
    setText(row, "badge", badgeText(video));
    setText(row, "playtime", video.playtime);
    setText(row, "hits", video.hits ? video.hits + " 次播放" : "");
    setThumbnail(row, video.pic);
    row.title = video.intro || "";
  }

  // The commands of a portal video in the search and category lists.
  function portalVideoMenu(video) {
    var items = [
      videoMenuItem("播放", video, "播放"),
      videoMenuItem("加入下载列表", video, "加入下载列表"),
      videoMenuItem("收藏该视频", video, "收藏该视频"),
      videoMenuItem("推荐给好友", video, "推荐给好友"),
      videoMenuItem("另存为…", video, "另存为")
    ];
    if (video.type2) {
      items.push("-");
      items.push({ label: "搜索“" + video.type2 + "”", run: function () {
        send(commandUrl([["action", "搜索"], ["keyword", video.type2]]));
      } });
    }
    return items;
  }

  // Draws a list of video records into the page's "list" of rows or cards,
  // with its "empty" state, its "count" line and its optional "clear" button
  // (ids every video page uses). options:
  //   file      the list document beside the page
  //   template  the id of the row's <template>
  //   buttons   { data-part of a row button: its action word }
  //   menu      function (video) giving the row's menu items
  //   count     function (videos, document) giving the count line
  //   clearAll  { confirm: caption, action: word } for the "clear" button
  //   onRow     function (row, video) called for each drawn row
  //   doubleClickPlays  false where a single click already plays
  function drawVideoPage(options) {
    loadDocument(options.file, function (xml) {
      var list = document.getElementById("list");
      var videos = records(xml, "VideoList").map(videoOf);
      list.textContent = "";
      videos.forEach(function (video) {
        var row = cloneTemplate(options.template);
        fillVideo(row, video);
        Object.keys(options.buttons).forEach(function (name) {
          var link = playLink(video, options.buttons[name]);
          onButton(row, name, link && function () { send(link); });
        });
        var play = playLink(video, "播放");
        var playOnDoubleClick = play && options.doubleClickPlays !== false;
        attachRow(row, function () { return options.menu(video); }, playOnDoubleClick && function () { send(play); });
        if (options.onRow)
          options.onRow(row, video);
        list.appendChild(row);
      });
      showEmpty(list, document.getElementById("empty"), videos.length === 0);
      var count = document.getElementById("count");
      if (count)
        count.textContent = videos.length ? options.count(videos, xml) : "";
      var clear = document.getElementById("clear");
      if (clear && options.clearAll) {
        clear.hidden = videos.length === 0;
        confirmButton(clear, options.clearAll.confirm, function () {
          send(commandUrl([["action", options.clearAll.action]]));
        });
      }
      markDrawn();
    });
  }

  // The search, category and subscription results of "Video.xml".
  function drawPortalVideos(template) {
    drawVideoPage({
      file: "Video.xml",
      template: template,
      buttons: { play: "播放", download: "加入下载列表" },
      menu: portalVideoMenu,
      count: function (videos, xml) {
        return "共 " + Math.max(rootNumber(xml, "RECORDCOUNTS"), videos.length) + " 个";
      }
    });
  }

  // Puts a record's texts into the elements that name them with
  // data-field: the value of a form control, the text of anything else.
  function fillFields(root, fields) {
    Array.prototype.forEach.call(root.querySelectorAll("[data-field]"), function (element) {
      var text = fields[element.dataset.field] || "";
      if (element.tagName === "SELECT") {
        Array.prototype.forEach.call(element.options, function (option) {
          option.selected = option.text === text;
        });
      } else if ("value" in element && element.tagName !== "BUTTON" && element.tagName !== "LI") {
        element.value = text;
      } else {
        element.textContent = text;
      }
    });
  }

  // A user's first character on a round badge.
  function setAvatar(row, name, guest) {
    var avatar = setText(row, "avatar", Array.from(name || "?")[0]);
    if (avatar && guest)
      avatar.classList.add("guest");
  }

  // Draws the records of a fetched list into the page's "list" with its
  // "empty" state: draw(row, fields) fills one row from the template.
  function drawRecords(file, recordName, template, draw) {
    loadDocument(file, function (xml) {
      var list = document.getElementById("list");
      var items = records(xml, recordName).map(fieldsOf);
      list.textContent = "";
      items.forEach(function (fields) {
        var row = cloneTemplate(template);
        draw(row, fields);
        list.appendChild(row);
      });
      showEmpty(list, document.getElementById("empty"), items.length === 0);
      var count = document.getElementById("count");
      if (count)
        count.textContent = items.length ? items.length + " 条" : "";
      markDrawn();
    });
  }

  // The user of "UserInfo.xml" in the page's data-field elements.
  function showUser() {
    loadDocument("UserInfo.xml", function (xml) {
      var record = records(xml, "User")[0];
      var fields = record ? fieldsOf(record) : {};
      fields.OnlineText = fields.Online === "1" ? "在线" : "离线";
      fillFields(document, fields);
      var avatar = document.getElementById("avatar");
      avatar.textContent = Array.from(fields.NickName || "?")[0];
      showEmpty(document.getElementById("list"), document.getElementById("empty"), !record);
      markDrawn();
    });
  }

  // Tests and the program can wait for this flag instead of guessing.
  function markDrawn() {
    window.kemboDrawn = true;
    document.documentElement.setAttribute("data-drawn", "1");
  }

  return {
    fillVideo: fillVideo,
    portalVideoMenu: portalVideoMenu,
    drawPortalVideos: drawPortalVideos,
    drawVideoPage: drawVideoPage,
    drawRecords: drawRecords,
    showUser: showUser,
    fillFields: fillFields,
    setAvatar: setAvatar,
    drawn: markDrawn,
    COMMAND_BASE: COMMAND_BASE,
    CATEGORY_BASE: CATEGORY_BASE,
    query: query,
    isWebUrl: isWebUrl,
    playLink: playLink,
    commandUrl: commandUrl,
    categoryUrl: categoryUrl,
    send: send,
    loadDocument: loadDocument,
    childElements: childElements,
    childText: childText,
    records: records,
    fieldsOf: fieldsOf,
    rootNumber: rootNumber,
    badgeText: badgeText,
    formatBytes: formatBytes,
    percentOf: percentOf,
    readable: readable,
    cloneTemplate: cloneTemplate,
    part: part,
    setText: setText,
    setThumbnail: setThumbnail,
    showEmpty: showEmpty,
    select: select,
    selected: selected,
    showMenu: showMenu,
    hideMenu: hideMenu,
    menuShown: menuShown,
    attachRow: attachRow,
    onButton: onButton,
    confirmButton: confirmButton,
    videoOf: videoOf,
    videoMenuItem: videoMenuItem
  };
})();

// Form access for the program (the registration pages and the user details
// page): values go out and in as text only.
//   GetFieldValue(id)        an input's value, a select's chosen option text, "" when missing
//   ShownField(name)         the text drawn for a document field, "" until the page has drawn
//   IsFieldChecked(id)       "1" when the check box is checked, else "0"
//   SetFieldText(id, text)   an element's text
function GetFieldValue(id) {
  var element = document.getElementById(id);
  if (!element)
    return "";
  if (element.tagName === "SELECT")
    return element.selectedIndex >= 0 ? element.options[element.selectedIndex].text : "";
  return element.value == null ? "" : String(element.value);
}

function ShownField(name) {
  if (window.kemboDrawn !== true)
    return "";
  var element = document.querySelector("[data-field=\"" + String(name).replace(/[^A-Za-z0-9_]/g, "") + "\"]");
  return element ? element.textContent : "";
}

function IsFieldChecked(id) {
  var element = document.getElementById(id);
  return element && element.checked ? "1" : "0";
}

function SetFieldText(id, text) {
  var element = document.getElementById(id);
  if (element)
    element.textContent = text;
}
